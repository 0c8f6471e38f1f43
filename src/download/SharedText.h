#pragma once
#include <memory>
#include <ostream>
#include <string>

// A text that many rows of a task file hold alike (the address, the output
// path): one shared copy, 16 bytes per holder, so a plan's memory does not
// grow with the address length times the segment count.
// Not safe for concurrent writes to one holder.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) { *this = std::move(text); }
    SharedText(const char* text) : SharedText(std::string(text)) {}

    SharedText& operator=(std::string text) {
        if (text.empty()) m_text.reset();
        else m_text = std::make_shared<const std::string>(std::move(text));
        return *this;
    }

    SharedText& operator=(const char* text) { return *this = std::string(text); }

    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator const std::string&() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return !m_text; }
    void clear() { m_text.reset(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.m_text == b.m_text || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> m_text;
};
