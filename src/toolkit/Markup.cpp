/*
 * Turns marked-up text into a flat list of styled runs in one pass from left to right.
 * MarkupParser keeps the current style in style_ and one stack of earlier values per property, so
 * closing a tag brings back what was in force before it, and tags of different kinds may overlap
 * freely. Each run takes a copy of the style current when it is added. CountLinks and
 * MarkupToPlainText run the same parser and thus agree with ParseMarkup on what is a tag.
 */
#include "toolkit/Markup.h"

#include <cctype>

#include "text/Text.h"
#include "toolkit/AttributeParser.h"

namespace toolkit {
namespace {

// Accepts digits only, so "{f -1}" and "{f}" stay in the text as written and markup cannot select
// the -1 that stands for the control's font.
bool IsNumber(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Good for one Run: the styles, stacks and link counter are not reset, and the runs are moved out
// at the end.
class MarkupParser {
public:
    std::vector<MarkupRun> Run(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '{') {
                size_t close = text.find('}', i + 1);
                // Tag gets the body without its braces and changes nothing when it returns false,
                // so a refused tag can still be added as plain text below.
                if (close != std::string_view::npos && Tag(text.substr(i + 1, close - i - 1))) {
                    i = close + 1;
                    continue;
                }
            }
            // The search starts after i so that a refused "{" is itself taken as text and the loop
            // moves on. "a{x}b" is added as "a" and then "{x}b", which AddText joins again into
            // one run.
            size_t next = text.find('{', i + 1);
            if (next == std::string_view::npos) next = text.size();
            AddText(text.substr(i, next - i));
            i = next;
        }
        // Moves only the runs; the link counter stays, so LinkCount is still right afterwards.
        return std::move(runs_);
    }

    int LinkCount() const { return nextLink_; }

private:
    // Applies one tag body ("f 1", "/c", "a"); false when it is not a tag.
    bool Tag(std::string_view body) {
        if (body.empty()) return false;
        bool closing = body.front() == '/';
        if (closing) body.remove_prefix(1);
        if (body.empty()) return false;
        char kind = body.front();
        const std::string arg = text::Trim(body.substr(1), " ");
        // The kind is one character and must be followed by a space or the end of the body, so "{f
        // 1}" is a tag and "{f1}" is not.
        if (body.size() > 1 && body[1] != ' ') return false;  // "{fx}" is no tag
        if (closing) return Close(kind, arg);
        switch (kind) {
            case 'f':
                if (!IsNumber(arg)) return false;
                Push(fonts_, style_.font, ParseInt(arg));
                return true;
            case 'c': {
                Color color = ParseColor(arg);
                // A parse result of 0 counts as failure unless the argument is exactly
                // "#00000000", the one spelling accepted for a fully transparent colour.
                if (color == 0 && arg != "#00000000") return false;
                colors_.push_back(style_.color);
                style_.color = color;
                return true;
            }
            case 'a':
                links_.push_back({style_.link, style_.linkTarget});
                // Numbers are handed out in opening order and never reused. In "{a}x{a}y{/a}z{/a}"
                // the letters x, y and z get links 0, 1 and 0, and LinkCount gives 2.
                style_.link = nextLink_++;
                style_.linkTarget = std::string(arg);
                return true;
            case 'u': return Flag(underlines_, style_.underline, arg);
            case 'b': return Flag(bolds_, style_.bold, arg);
            case 'i': return Flag(italics_, style_.italic, arg);
            case 'n':
                if (!arg.empty()) return false;
                AddBreak(RunKind::LineBreak);
                return true;
            case 'p':
                if (!arg.empty()) return false;
                AddBreak(RunKind::ParagraphStart);
                return true;
            default: return false;
        }
    }

    bool Close(char kind, std::string_view arg) {
        // A closing tag with an argument is kept as text. Without one, a known kind is swallowed
        // even when its stack is empty, and the style then stays as it is.
        if (!arg.empty()) return false;
        switch (kind) {
            case 'f': Pop(fonts_, style_.font); return true;
            case 'c':
                if (!colors_.empty()) {
                    style_.color = colors_.back();
                    colors_.pop_back();
                }
                return true;
            case 'a':
                if (!links_.empty()) {
                    style_.link = links_.back().first;
                    style_.linkTarget = links_.back().second;
                    links_.pop_back();
                }
                return true;
            case 'u': Pop(underlines_, style_.underline); return true;
            case 'b': Pop(bolds_, style_.bold); return true;
            case 'i': Pop(italics_, style_.italic); return true;
            case 'n': return true;  // "{n}{/n}": the break was made by the opening tag
            // The end is added whether or not a paragraph was opened, as paragraphs have no stack.
            case 'p': AddBreak(RunKind::ParagraphEnd); return true;
            default: return false;
        }
    }

    template <typename T>
    static void Push(std::vector<T>& stack, T& current, T value) {
        stack.push_back(current);
        current = value;
    }
    template <typename T>
    static void Pop(std::vector<T>& stack, T& current) {
        if (stack.empty()) return;
        current = stack.back();
        stack.pop_back();
    }
    static bool Flag(std::vector<bool>& stack, bool& current, std::string_view arg) {
        if (!arg.empty()) return false;
        stack.push_back(current);
        current = true;
        return true;
    }
    static void Pop(std::vector<bool>& stack, bool& current) {
        if (stack.empty()) return;
        current = stack.back();
        stack.pop_back();
    }

    void AddText(std::string_view text) {
        if (text.empty()) return;
        // Comparing the whole style, link index included, keeps two neighbouring links apart even
        // with equal targets. A break in between also stops merging, since the last run is then no
        // Text run.
        if (!runs_.empty() && runs_.back().kind == RunKind::Text && runs_.back().style == style_) {
            runs_.back().text += text;
            return;
        }
        runs_.push_back(MarkupRun{RunKind::Text, std::string(text), style_});
    }

    void AddBreak(RunKind kind) { runs_.push_back(MarkupRun{kind, {}, style_}); }

    std::vector<MarkupRun> runs_;
    TextStyle style_;
    std::vector<int> fonts_;
    std::vector<std::optional<Color>> colors_;
    std::vector<std::pair<int, std::string>> links_;
    std::vector<bool> underlines_, bolds_, italics_;
    int nextLink_ = 0;
};

}  // namespace

std::vector<MarkupRun> ParseMarkup(std::string_view text) { return MarkupParser().Run(text); }

int CountLinks(std::string_view text) {
    MarkupParser parser;
    parser.Run(text);
    return parser.LinkCount();
}

std::string MarkupToPlainText(std::string_view text) {
    std::string out;
    for (const auto& run : ParseMarkup(text)) {
        // A paragraph start adds nothing, so "a{p}b{/p}c" becomes "ab\nc".
        if (run.kind == RunKind::Text) out += run.text;
        else if (run.kind == RunKind::LineBreak || run.kind == RunKind::ParagraphEnd) out += '\n';
    }
    return out;
}

}  // namespace toolkit
