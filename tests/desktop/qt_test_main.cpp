// main() for the Qt tests: one QApplication for the whole test program, drawing offscreen unless
// the environment names another platform (the whole-run test also runs under Xvfb on xcb).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "window_fonts.h"

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says so each time a window asks for what it has not got (raising,
// grabbing the keyboard); that says nothing about the program.
void QuietUnsupported(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    if (standardHandler != nullptr) {
        standardHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    standardHandler = qInstallMessageHandler(QuietUnsupported);
    QApplication app(argc, argv);
    zorvale::InstallFontSubstitutes();
    return RUN_ALL_TESTS();
}
