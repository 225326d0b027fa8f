#pragma once

#include <QFileDialog>

#include "run/dialogue.h"

namespace zorvale {

// Qt's save chooser, which first puts the file the user picked to the run: a file the run
// refuses is not taken, the user is told why and stays in the chooser. Only a file the run
// takes gets Qt's question before an existing file is replaced. A name that does not end in an
// extension of the file type chosen gets that type's, but for the ESRI ASCII grid's entries.
class SaveChooser final : public QFileDialog {
    Q_OBJECT

  public:
    SaveChooser(QWidget* parent, FileRefusal refuse);

  public slots:
    void accept() override;

  private:
    FileRefusal refuse_;
};

}  // namespace zorvale
