#include "Autostart.h"

#include "base/ProgramInfo.h"
#include "base/ReplacementFile.h"
#include "platform/XdgFolders.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvalen {

namespace {

bool validName(const String& name) {
    return !name.isEmpty() && name.indexOf(String("/")) < 0 && name != String(".") && name != String("..");
}

/// The entry's path; "" when the name is not a plain file name or there is no configuration folder.
std::string entryPath(const String& valueName) {
    const String config = xdgConfigHome();
    if (!validName(valueName) || config.isEmpty()) {
        return std::string();
    }
    return (config + "/autostart/" + valueName + ".desktop").toUtf8();
}

/// One argument of an Exec key: quoted when it holds a character the key reserves, with '"', '`', '$'
/// and '\' escaped inside the quotes; '%' doubled so it is not read as a field code.
std::string execArgument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return quote ? out + "\"" : out;
}

/// The escapes of a string value in a desktop entry, applied after the Exec quoting.
std::string escapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += value[i];
        }
    }
    return out;
}

/// Splits the command line into the program path and the argument text after it.
void splitCommand(const std::string& line, std::string& program, std::string& rest) {
    const std::string self = moduleFilePath().toUtf8();
    if (!self.empty() && line.compare(0, self.size(), self) == 0) {
        program = self;
        rest = line.substr(self.size());
    } else if (!line.empty() && line[0] == '"' && line.find('"', 1) != std::string::npos) {
        const std::size_t close = line.find('"', 1);
        program = line.substr(1, close - 1);
        rest = line.substr(close + 1);
    } else {
        const std::size_t space = line.find(' ');
        program = line.substr(0, space);
        rest = space == std::string::npos ? std::string() : line.substr(space);
    }
}

std::string execLine(const std::string& commandLine) {
    std::string program;
    std::string rest;
    splitCommand(commandLine, program, rest);
    std::string exec = execArgument(program);
    std::istringstream words(rest);
    std::string word;
    while (words >> word) {
        // Two appends: " " + a temporary string makes GCC 12 warn of an overlap that cannot happen.
        exec += ' ';
        exec += execArgument(word);
    }
    return escapeValue(exec);
}

/// The first argument of an Exec value (string escapes already removed) when it is quoted; "" otherwise.
std::string quotedProgram(const std::string& exec) {
    if (exec.empty() || exec[0] != '"') {
        return std::string();
    }
    std::string out;
    for (std::size_t i = 1; i < exec.size(); ++i) {
        if (exec[i] == '"') {
            return out;
        }
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            ++i;
        } else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            ++i;
        }
        out += exec[i];
    }
    return std::string();
}

}  // namespace

bool isAutostartEnabled(const String& valueName) {
    const std::string path = entryPath(valueName);
    std::ifstream in(path);
    if (path.empty() || !in) {
        return false;
    }
    std::string line;
    std::string exec;
    bool inMainGroup = false;
    bool hidden = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Exec") {
            exec = unescapeValue(value);
        } else if (key == "Hidden") {
            // A desktop that disables an entry for the user marks it hidden rather than deleting it.
            hidden = value == "true";
        }
    }
    const std::string self = moduleFilePath().toUtf8();
    if (hidden || exec.empty() || self.empty()) {
        return false;
    }
    return quotedProgram(exec) == self || exec.compare(0, self.size(), self) == 0;
}

int setAutostart(const String& commandLine, const String& valueName) {
    const std::string path = entryPath(valueName);
    if (path.empty() || ensureFolder(xdgConfigHome() + "/autostart", 0700) != 0) {
        return -1;
    }
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=Quorvalen\nExec=" + execLine(commandLine.toUtf8()) +
        "\nTerminal=false\n";
    return writeFileReplacing(String::fromUtf8(path), entry, 0644) == 0 ? 0 : -1;
}

int removeAutostart(const String& valueName) {
    const std::string path = entryPath(valueName);
    return !path.empty() && ::unlink(path.c_str()) == 0 ? 0 : -1;
}

}  // namespace quorvalen
