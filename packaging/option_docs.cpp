// zorvale-option-docs: the manual page's OPTIONS and the README's table of options, made from
// the one table of options (calc/request/option_table.cpp), between the marker lines of each.
//
//     zorvale-option-docs manual PAGE.in OUT [VERSION]   the page; with VERSION, for installing
//     zorvale-option-docs readme README.md OUT
//     zorvale-option-docs qgis OUT.py                     the QGIS plugin's labels and help
//
// OUT may be the file read. The build makes the installed page so; `cmake --build build
// --target docs` rewrites the repository's copies, and tests/docs checks that they are current.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "calc/request/run_options.h"

namespace {

using zorvale::OptionDefinition;
using zorvale::ValueForm;

constexpr std::string_view kManualStart =
    ".\\\" The options, made from calc/request/option_table.cpp by `cmake --build build --target "
    "docs`: edit them there.";
constexpr std::string_view kManualEnd = ".\\\" The end of the options.";
constexpr std::string_view kReadmeStart =
    "<!-- The options, made from calc/request/option_table.cpp by `cmake --build build --target "
    "docs`: edit them there. -->";
constexpr std::string_view kReadmeEnd = "<!-- The end of the options. -->";

// How long the page's lines of text are at most, where a word allows.
constexpr std::size_t kPageLine = 96;

// Text for roff: backslashes and minus signs escaped, quotation marks as roff's.
std::string RoffText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (text.substr(i, 3) == "\u201c") {
            out += "\\(lq";
            i += 2;
        } else if (text.substr(i, 3) == "\u201d") {
            out += "\\(rq";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The table's markup (`literal`, *placeholder*) as roff's fonts.
std::string RoffOf(std::string_view marked) {
    std::string out;
    bool bold = false;
    bool italic = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= marked.size(); ++i) {
        const bool end = i == marked.size();
        const bool mark = !end && (marked[i] == '`' || (marked[i] == '*' && !bold));
        if (!end && !mark) continue;
        out += RoffText(marked.substr(from, i - from));
        from = i + 1;
        if (end) break;
        if (marked[i] == '`') {
            bold = !bold;
            out += bold ? "\\fB" : "\\fR";
        } else {
            italic = !italic;
            out += italic ? "\\fI" : "\\fR";
        }
    }
    return out;
}

// Lines of at most kPageLine characters where the words allow; none begins as a request does.
std::string Wrapped(const std::string& text) {
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > kPageLine) {
            out += line + "\n";
            line.clear();
        }
        if (line.empty() && (word.front() == '.' || word.front() == '\'')) word = "\\&" + word;
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

// "--dem PATH" with its name in bold and what the user gives in italics.
std::string ManualTag(const OptionDefinition& option) {
    std::string tag;
    if (option.shortName != 0) tag = "\\fB\\-" + std::string(1, option.shortName) + "\\fR, ";
    tag += "\\fB" + RoffText("--" + std::string(option.name));
    switch (option.form) {
        case ValueForm::None:
            tag += "\\fR";
            break;
        case ValueForm::Attached:
            tag.append("=").append(RoffText(option.value)).append("\\fR");
            break;
        case ValueForm::Placeholder:
            tag.append("\\fR \\fI").append(RoffText(option.value)).append("\\fR");
            break;
        case ValueForm::Words: {
            tag += "\\fR \\fB";
            for (const char c : std::string_view(option.value)) {
                tag += c == '|' ? std::string("\\fR|\\fB") : RoffText(std::string_view(&c, 1));
            }
            tag += "\\fR";
            break;
        }
    }
    return tag;
}

std::string ManualOptions() {
    std::string out;
    for (const OptionDefinition& option : zorvale::OptionTable()) {
        out += ".TP\n" + ManualTag(option) + "\n" +
               Wrapped(RoffOf(zorvale::OptionText(option, option.manual)));
    }
    return out;
}

std::string ReadmeOptions() {
    std::string out = "| option | meaning |\n| --- | --- |\n";
    for (const OptionDefinition& option : zorvale::OptionTable()) {
        std::string label = zorvale::OptionLabel(option);
        for (std::size_t at = 0; (at = label.find('|', at)) != std::string::npos; at += 2) {
            label.replace(at, 1, "\\|");
        }
        // "-h, --help" as two names.
        if (option.shortName != 0) label.replace(label.find(", "), 2, "`, `");
        out += "| `" + label + "` | " + zorvale::OptionText(option, option.readme) + " |\n";
    }
    return out;
}

// A Python string literal of `text`.
std::string PythonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// The QGIS plugin's labels and help of the options its algorithms take, as a Python module.
std::string QgisTexts() {
    std::string labels;
    std::string help;
    for (const OptionDefinition& option : zorvale::OptionTable()) {
        if (*option.qgisLabel == '\0') continue;
        const std::string name = PythonText(option.name);
        labels += "    " + name + ": " + PythonText(option.qgisLabel) + ",\n";
        help += "    " + name + ": " + PythonText(zorvale::OptionText(option, option.help)) + ",\n";
    }
    return "\"\"\"The labels and help of the options the algorithms take, made from the one table "
           "of options\n(calc/request/option_table.cpp) by `cmake --build build --target docs`: "
           "edit them there.\"\"\"\n\nLABELS = {\n" +
           labels + "}\n\nHELP = {\n" + help + "}\n";
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return static_cast<bool>(file);
}

// `text` with what stands between the marker lines `start` and `end` replaced by `made`.
bool Replaced(std::string& text, std::string_view start, std::string_view end,
              const std::string& made) {
    const std::size_t from = text.find(std::string(start) + "\n");
    const std::size_t to = text.find(std::string(end) + "\n");
    if (from == std::string::npos || to == std::string::npos || to < from) return false;
    const std::size_t inside = from + start.size() + 1;
    text.replace(inside, to - inside, made);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "qgis") {
        std::ofstream out(args[1], std::ios::binary);
        out << QgisTexts();
        return out.flush() ? 0 : 1;
    }
    if (args.size() < 3 || (args[0] != "manual" && args[0] != "readme")) {
        std::cerr << "usage: zorvale-option-docs manual PAGE.in OUT [VERSION] | readme README.md "
                     "OUT | qgis OUT.py\n";
        return 2;
    }
    std::string text;
    if (!ReadText(args[1], text)) {
        std::cerr << "zorvale-option-docs: cannot read " << args[1] << "\n";
        return 1;
    }
    const bool manual = args[0] == "manual";
    if (!Replaced(text, manual ? kManualStart : kReadmeStart, manual ? kManualEnd : kReadmeEnd,
                  manual ? ManualOptions() : ReadmeOptions())) {
        std::cerr << "zorvale-option-docs: " << args[1]
                  << " has not the marker lines of its options\n";
        return 1;
    }
    if (manual && args.size() > 3) {
        const std::string mark = "@PROJECT_VERSION@";
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), args[3]);
        }
    }
    const std::string temporary = args[2] + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::cerr << "zorvale-option-docs: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), args[2].c_str()) != 0) {
        std::cerr << "zorvale-option-docs: cannot put " << args[2] << " in place\n";
        return 1;
    }
    return 0;
}
