#pragma once

#include <QColor>

namespace zorvale {

// The platform's standard palette entries that the window designs name by index, fixed to the
// classic colours they stood for, so the windows look the same on every desktop.
enum class SystemColour {
    Desktop = 1,               // window and label backgrounds
    WindowText = 8,            // the About window's texts, on its fixed backgrounds
    ActiveBorder = 10,         // background of the About window's description
    ApplicationWorkspace = 12  // background of the About window's icon box
};

inline QColor ColourOf(SystemColour index) {
    struct Entry {
        SystemColour index;
        QRgb rgb;
    };
    static constexpr Entry kTable[] = {
        {SystemColour::Desktop, 0x008080},
        {SystemColour::WindowText, 0x000000},
        {SystemColour::ActiveBorder, 0xC0C0C0},
        {SystemColour::ApplicationWorkspace, 0x808080},
    };
    for (const Entry& entry : kTable) {
        if (entry.index == index) return QColor::fromRgb(entry.rgb);
    }
    return {};
}

}  // namespace zorvale
