// Reader of the panel files: a line-oriented text format (uir/README.md).
// Checks everything the generated constants and the loader rely on, so a
// bad file fails the build with its line number rather than at run time.
#include "platform/PanelFile.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// One word of a line. quoted tells a text written in double quotes from a bare word, so a check
// that wants a name or a number can refuse "panel" written in quotes; an empty quoted text "" is
// still a token.
struct Token {
    std::string text;
    bool quoted = false;
};

// Thrown by every check. PANELFILE_Parse catches it and turns it into "line: message", where line
// is the 1-based number of the line that getline last read, or of an earlier line for checks that
// run later.
struct ParseError {
    int line;
    std::string message;
};

// The type word of a control line must be one of these, written bare.
const std::set<std::string> kControlTypes = {
    "command_button", "text_msg", "text_box", "string",  "numeric", "led",     "check_box",  "toggle_button",
    "radio_button",   "ring",     "table",    "graph",   "timer",   "picture", "frame",      "decoration",
    "progress_bar",
};

// Property name -> number of words after it (exact).
struct PropertyShape {
    // Compared with the first word of a property line.
    const char *name;
    // The exact number of tokens after the name, quoted or not.
    int words;
};
// Checked only while the panel line itself is the latest header, that is, before its first
// control.
const PropertyShape kPanelProperties[] = {
    {"title", 1},    {"rect", 4},         {"backcolor", 1},     {"callback", 1},
    {"sizable", 1},  {"min_size", 2},     {"enter_button", 1},  {"escape_button", 1},
};
// Checked while a control is the latest header; the property goes to the panel's last control.
const PropertyShape kControlProperties[] = {
    {"label", 1},        {"rect", 4},         {"label_rect", 4},   {"callback", 1},     {"value", 1},
    {"dimmed", 1},       {"visible", 1},      {"mode", 1},         {"datatype", 1},     {"min", 1},
    {"max", 1},          {"increment", 1},    {"precision", 1},    {"text_color", 1},   {"text_bgcolor", 1},
    {"label_color", 1},  {"label_bgcolor", 1}, {"frame_color", 1}, {"on_color", 1},     {"off_color", 1},
    {"interval", 1},     {"enabled", 1},      {"max_length", 1},   {"point_size", 1},   {"bold", 1},
    {"ring_item", 2},    {"xname", 1},        {"yname", 1},        {"x_range", 2},      {"y_range", 2},
    {"plot_bgcolor", 1}, {"columns", 1},      {"column_label", 2}, {"column_width", 2},
};

// Linear search by name; the first match, or null for an unknown name, which Property reports.
template <size_t N>
const PropertyShape *FindShape(const PropertyShape (&shapes)[N], const std::string &name)
{
    for (const PropertyShape &shape : shapes)
        if (name == shape.name)
            return &shape;
    return nullptr;
}

// ASCII letters, digits and '_', not starting with a digit: "Panel_1" passes, while "1st", "a-b"
// and the empty word fail.
bool IsIdentifier(const std::string &word)
{
    if (word.empty() || (word[0] >= '0' && word[0] <= '9'))
        return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Splits on space, tab and CR. A '#' outside quotes ends the line. A bare word also stops at '"'
// or '#', so abc"d" gives the word abc and the quoted text d. The line label "A \"b\"" # note
// gives two tokens: label, and the quoted A "b".
std::vector<Token> SplitLine(const std::string &line, int lineNumber)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // CR counts as a blank, so lines ending in CRLF split the same as lines ending in LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size())
                        break;
                    char e = line[i++];
                    if (e == 'n')
                        token.text += '\n';
                    else if (e == '"' || e == '\\')
                        token.text += e;
                    else
                        throw ParseError{lineNumber, std::string("unknown escape \\") + e};
                } else {
                    token.text += d;
                }
            }
            if (!closed)
                throw ParseError{lineNumber, "unterminated text"};
            tokens.push_back(token);
        } else {
            Token token;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
                   line[i] != '#')
                token.text += line[i++];
            tokens.push_back(token);
        }
    }
    return tokens;
}

// A missing token, a quoted one, or one that PANELFILE_ToInt refuses fails. Decimal and 0x
// hexadecimal are both accepted.
int NumberAt(const std::vector<Token> &tokens, size_t index, int line, const char *what)
{
    int value = 0;
    if (index >= tokens.size() || tokens[index].quoted || !PANELFILE_ToInt(tokens[index].text, &value))
        throw ParseError{line, std::string("expected a number for ") + what};
    return value;
}

std::string IdentifierAt(const std::vector<Token> &tokens, size_t index, int line, const char *what)
{
    if (index >= tokens.size() || tokens[index].quoted || !IsIdentifier(tokens[index].text))
        throw ParseError{line, std::string("expected a name for ") + what};
    return tokens[index].text;
}

// Only a quoted token passes, so a caption written as a bare word fails.
std::string TextAt(const std::vector<Token> &tokens, size_t index, int line, const char *what)
{
    if (index >= tokens.size() || !tokens[index].quoted)
        throw ParseError{line, std::string("expected a quoted text for ") + what};
    return tokens[index].text;
}

// Reads a file line by line as a state machine. scope_ records which header line came last, and a
// property line attaches to the current panel or its last control. panelIndex_ indexes
// file_->panels, and bar_ points into one panel's menuBars, which is why PANELFILE_Parse keeps the
// panels vector from moving.
class Parser {
public:
    explicit Parser(PanelFile *file) : file_(file) {}

    // A line with no tokens (blank or comment only) changes nothing. Any first word that is not a
    // header word is taken as a property name.
    void Line(const std::vector<Token> &tokens, int line)
    {
        if (tokens.empty())
            return;
        if (tokens[0].quoted)
            throw ParseError{line, "a line must start with a word"};
        const std::string &word = tokens[0].text;
        if (word == "panel")
            Panel(tokens, line);
        else if (word == "control")
            Control(tokens, line);
        else if (word == "menubar")
            MenuBar(tokens, line);
        else if (word == "menu")
            Menu(tokens, line);
        else if (word == "item")
            Item(tokens, line);
        else
            Property(tokens, line);
    }

    // Checks what a panel's lines can only be checked against once all of
    // them are read.
    void Finish() { FinishPanel(); }

private:
    enum Scope { NONE, PANEL, CONTROL, MENUBAR, MENU };

    // Form: panel <number> <NAME>. FinishPanel runs on the previous panel before this one is
    // added, so that panel's key-button checks see all its controls. Panel numbers are unique
    // across the file, checked through FindPanel.
    void Panel(const std::vector<Token> &tokens, int line)
    {
        if (tokens.size() != 3)
            throw ParseError{line, "expected: panel <number> <NAME>"};
        FinishPanel();
        PanelFilePanel panel;
        panel.number = NumberAt(tokens, 1, line, "the panel");
        panel.name = IdentifierAt(tokens, 2, line, "the panel");
        panel.line = line;
        if (panel.number <= 0)
            throw ParseError{line, "panel number must be positive"};
        if (file_->FindPanel(panel.number))
            throw ParseError{line, "duplicate panel number " + std::to_string(panel.number)};
        Constant(panel.name, line);
        file_->panels.push_back(panel);
        panelIndex_ = file_->panels.size() - 1;
        scope_ = PANEL;
    }

    // A control may follow a menu bar or menu too; it still joins the panel at panelIndex_.
    // Numbers and names are unique within the panel. The constant is <PANEL>_<Name>, so controls
    // of different panels may share a name.
    void Control(const std::vector<Token> &tokens, int line)
    {
        if (scope_ == NONE)
            throw ParseError{line, "control outside a panel"};
        if (tokens.size() != 4)
            throw ParseError{line, "expected: control <number> <Name> <type>"};
        PanelFilePanel &panel = file_->panels[panelIndex_];
        PanelFileControl control;
        control.number = NumberAt(tokens, 1, line, "the control");
        control.name = IdentifierAt(tokens, 2, line, "the control");
        control.type = tokens[3].text;
        control.line = line;
        if (control.number <= 0)
            throw ParseError{line, "control number must be positive"};
        if (tokens[3].quoted || !kControlTypes.count(control.type))
            throw ParseError{line, "unknown control type '" + control.type + "'"};
        for (const PanelFileControl &other : panel.controls) {
            if (other.number == control.number)
                throw ParseError{line, "duplicate control number " + std::to_string(control.number)};
            if (other.name == control.name)
                throw ParseError{line, "duplicate control name " + control.name};
        }
        Constant(panel.name + "_" + control.name, line);
        panel.controls.push_back(control);
        scope_ = CONTROL;
    }

    // Two forms: menubar <NAME> belongs to the current panel, and menubar <NAME> panel <PANEL>
    // belongs to a panel already read, found by name; panel names are unique constants. Each panel
    // holds one bar at most. Menu and item numbers restart per bar, hence barNumbers_ is cleared.
    // A lone "menubar" fails at IdentifierAt.
    void MenuBar(const std::vector<Token> &tokens, int line)
    {
        PanelFileMenuBar bar;
        bar.name = IdentifierAt(tokens, 1, line, "the menu bar");
        size_t owner = panelIndex_;
        if (tokens.size() == 4 && !tokens[2].quoted && tokens[2].text == "panel") {
            std::string panelName = IdentifierAt(tokens, 3, line, "the panel");
            owner = file_->panels.size();
            for (size_t i = 0; i < file_->panels.size(); ++i)
                if (file_->panels[i].name == panelName)
                    owner = i;
            if (owner == file_->panels.size())
                throw ParseError{line, "unknown panel " + panelName};
        } else if (tokens.size() != 2) {
            throw ParseError{line, "expected: menubar <NAME> [panel <PANEL>]"};
        } else if (scope_ == NONE) {
            throw ParseError{line, "menu bar outside a panel"};
        }
        if (!file_->panels[owner].menuBars.empty())
            throw ParseError{line, "panel " + file_->panels[owner].name + " already has a menu bar"};
        Constant(bar.name, line);
        file_->panels[owner].menuBars.push_back(bar);
        // Stays valid only while file_->panels does not reallocate; PANELFILE_Parse reserves a
        // slot for every line.
        bar_ = &file_->panels[owner].menuBars.back();
        barNumbers_.clear();
        scope_ = MENUBAR;
    }

    // Form: menu <number> <NAME> "<caption>" [callback <name>]. It is allowed after a menu bar, or
    // after another menu or its items, since those leave scope_ at MENU. Any token left over is
    // reported by its text.
    void Menu(const std::vector<Token> &tokens, int line)
    {
        if (scope_ != MENUBAR && scope_ != MENU)
            throw ParseError{line, "menu outside a menu bar"};
        PanelFileMenu menu;
        menu.number = NumberAt(tokens, 1, line, "the menu");
        menu.name = IdentifierAt(tokens, 2, line, "the menu");
        menu.caption = TextAt(tokens, 3, line, "the menu caption");
        size_t i = 4;
        if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "callback") {
            menu.callback = IdentifierAt(tokens, i + 1, line, "the callback");
            i += 2;
        }
        if (i != tokens.size())
            throw ParseError{line, "unexpected '" + tokens[i].text + "'"};
        MenuNumber(menu.number, line);
        Constant(menu.name, line);
        bar_->menus.push_back(menu);
        scope_ = MENU;
    }

    // Adds to the last menu of the current bar. Options may come in any order; a repeated callback
    // or shortcut keeps the later one. A keyword with no value fails, since IdentifierAt and
    // TextAt refuse an index past the end.
    void Item(const std::vector<Token> &tokens, int line)
    {
        if (scope_ != MENU)
            throw ParseError{line, "item outside a menu"};
        PanelFileMenuItem item;
        item.number = NumberAt(tokens, 1, line, "the item");
        item.name = IdentifierAt(tokens, 2, line, "the item");
        item.caption = TextAt(tokens, 3, line, "the item caption");
        for (size_t i = 4; i < tokens.size(); ++i) {
            // A quoted token maps to an empty word, so a quoted "callback" is reported as
            // unexpected rather than taken as the keyword.
            const std::string &word = tokens[i].quoted ? std::string() : tokens[i].text;
            if (word == "callback") {
                item.callback = IdentifierAt(tokens, ++i, line, "the callback");
            } else if (word == "shortcut") {
                item.shortcut = TextAt(tokens, ++i, line, "the shortcut");
            } else if (word == "separator-before") {
                item.separatorBefore = true;
            } else {
                throw ParseError{line, "unexpected '" + tokens[i].text + "'"};
            }
        }
        MenuNumber(item.number, line);
        Constant(item.name, line);
        bar_->menus.back().items.push_back(item);
    }

    // Property lines are refused inside menu bars and menus. Values are kept as text whether or
    // not they were quoted; only callbacks and the Enter and Escape buttons are checked here.
    void Property(const std::vector<Token> &tokens, int line)
    {
        const std::string &name = tokens[0].text;
        const PropertyShape *shape = nullptr;
        std::vector<PanelFileProperty> *target = nullptr;
        if (scope_ == PANEL) {
            shape = FindShape(kPanelProperties, name);
            target = &file_->panels[panelIndex_].properties;
        } else if (scope_ == CONTROL) {
            shape = FindShape(kControlProperties, name);
            target = &file_->panels[panelIndex_].controls.back().properties;
        } else {
            throw ParseError{line, "'" + name + "' outside a panel or control"};
        }
        if (!shape)
            throw ParseError{line, "unknown property '" + name + "'"};
        // For example, rect 10 20 300 200 has five tokens, four after the name, which matches
        // rect's shape.
        if ((int)tokens.size() - 1 != shape->words)
            throw ParseError{line, "'" + name + "' takes " + std::to_string(shape->words) + " value(s)"};
        PanelFileProperty property;
        property.name = name;
        property.line = line;
        for (size_t i = 1; i < tokens.size(); ++i)
            property.values.push_back(tokens[i].text);
        if (name == "callback" && !IsIdentifier(property.values[0]))
            throw ParseError{line, "expected a name for the callback"};
        if (KeyButton(name) && (tokens[1].quoted || !IsIdentifier(property.values[0])))
            throw ParseError{line, "expected a control name for " + name};
        target->push_back(property);
    }

    static bool KeyButton(const std::string &name) { return name == "enter_button" || name == "escape_button"; }

    // The buttons that Enter and Escape press are command buttons of the
    // panel; Escape may instead close the panel as its close box does.
    void FinishPanel()
    {
        if (scope_ == NONE)
            return;
        const PanelFilePanel &panel = file_->panels[panelIndex_];
        std::set<std::string> seen;
        for (const PanelFileProperty &property : panel.properties) {
            if (!KeyButton(property.name))
                continue;
            if (!seen.insert(property.name).second)
                throw ParseError{property.line, "a second " + property.name};
            const std::string &target = property.values[0];
            if (property.name == "escape_button" && target == "close")
                continue;
            const PanelFileControl *control = nullptr;
            for (const PanelFileControl &candidate : panel.controls)
                if (candidate.name == target)
                    control = &candidate;
            if (!control)
                throw ParseError{property.line, property.name + " names no control of the panel: " + target};
            if (control->type != "command_button")
                throw ParseError{property.line, property.name + " must name a command_button: " + target};
        }
    }

    // Numbers are shared by the menus and items of one bar, so menu 1 and item 1 in the same bar
    // clash.
    void MenuNumber(int number, int line)
    {
        if (number <= 0)
            throw ParseError{line, "menu and item numbers must be positive"};
        if (!barNumbers_.insert(number).second)
            throw ParseError{line, "duplicate menu or item number " + std::to_string(number)};
    }

    // Every name becomes a constant of one generated header.
    void Constant(const std::string &name, int line)
    {
        if (!constants_.insert(name).second)
            throw ParseError{line, "duplicate name " + name};
    }

    PanelFile *file_;
    Scope scope_ = NONE;
    size_t panelIndex_ = 0;
    // Null until the first menubar line; Menu and Item rely on scope_ to use it only after one.
    PanelFileMenuBar *bar_ = nullptr;
    std::set<int> barNumbers_;
    // Spans the whole file, unlike barNumbers_.
    std::set<std::string> constants_;
};

// The first property of that name. Properties such as ring_item or column_label may repeat; Find
// returns only the first, and callers read the vector for the rest.
const PanelFileProperty *FindIn(const std::vector<PanelFileProperty> &properties, const std::string &name)
{
    for (const PanelFileProperty &property : properties)
        if (property.name == name)
            return &property;
    return nullptr;
}

}  // namespace

const PanelFileProperty *PanelFileControl::Find(const std::string &propertyName) const
{
    return FindIn(properties, propertyName);
}

const PanelFileProperty *PanelFilePanel::Find(const std::string &propertyName) const
{
    return FindIn(properties, propertyName);
}

// Linear search; a successful parse leaves numbers unique, so at most one matches.
const PanelFilePanel *PanelFile::FindPanel(int number) const
{
    for (const PanelFilePanel &panel : panels)
        if (panel.number == number)
            return &panel;
    return nullptr;
}

// Parses into a local file and moves it into *file only on success, so *file is untouched by a
// failed parse.
bool PANELFILE_Parse(const std::string &text, PanelFile *file, std::string *error)
{
    PanelFile parsed;
    try {
        // The menu bar pointer of the parser points into the panels, so
        // they must not move while parsing: reserve by counting lines.
        size_t lines = 1;
        // A panel needs its own line, so lines + 1 bounds the panel count: "a\nb" counts 2.
        for (char c : text)
            lines += c == '\n';
        parsed.panels.reserve(lines);
        Parser parser(&parsed);
        std::istringstream in(text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            parser.Line(SplitLine(line, number), number);
        }
        // Checks the last panel, which no later panel line has finished.
        parser.Finish();
    } catch (const ParseError &failure) {
        if (error)
            *error = std::to_string(failure.line) + ": " + failure.message;
        return false;
    }
    *file = std::move(parsed);
    return true;
}

bool PANELFILE_Load(const std::string &path, PanelFile *file, std::string *error)
{
    // Binary mode keeps CR bytes, which SplitLine skips.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        if (error)
            *error = path + ": cannot be read";
        return false;
    }
    std::string reason;
    if (!PANELFILE_Parse(text.str(), file, &reason)) {
        // The reason already starts with the line number, giving "path:12: message".
        if (error)
            *error = path + ":" + reason;
        return false;
    }
    return true;
}

// An optional '-', then decimal or 0x hexadecimal. Decimal words must fit an int; hex words may go
// up to 0xFFFFFFFF and keep their bits, so "0xFFFFFFFF" gives -1 and "0xFF8000" gives 16744448.
bool PANELFILE_ToInt(const std::string &word, int *value)
{
    if (word.empty())
        return false;
    const char *begin = word.data();
    const char *end = begin + word.size();
    bool negative = *begin == '-';
    if (negative)
        ++begin;
    int base = 10;
    // The prefix counts only with a digit after it: "0x" alone stays base 10, where from_chars
    // stops after "0" and the word fails.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    long long parsed = 0;
    auto result = std::from_chars(begin, end, parsed, base);
    // Trailing characters fail, so "12px" is refused.
    if (result.ec != std::errc() || result.ptr != end || begin == end)
        return false;
    if (negative)
        parsed = -parsed;
    if (parsed < -2147483648LL || parsed > (base == 16 ? 0xFFFFFFFFLL : 2147483647LL))
        return false;
    *value = (int)(unsigned)parsed;  // 0xRRGGBB and flag words above INT_MAX keep their bits
    return true;
}

// Hex words go through PANELFILE_ToInt ("0x10" gives 16.0), because from_chars for a double would
// stop at the 'x'. Other words must be wholly a decimal number, such as "1.5e3", which gives 1500.
bool PANELFILE_ToDouble(const std::string &word, double *value)
{
    int whole = 0;
    if (PANELFILE_ToInt(word, &whole) && word.find_first_of("xX") != std::string::npos) {
        *value = whole;
        return true;
    }
    if (word.empty())
        return false;
    double parsed = 0;
    auto result = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (result.ec != std::errc() || result.ptr != word.data() + word.size())
        return false;
    *value = parsed;
    return true;
}
