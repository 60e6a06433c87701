#ifndef KIV_UNICODE_CTYPE_H
#define KIV_UNICODE_CTYPE_H

#include <clocale>
#include <string>

// A locale whose character classes know accented letters, for the scope:
// what the player lower-cases must not depend on the process locale, and a
// test shows it by running under another one.
class KivUnicodeCType
{
public:
    KivUnicodeCType() : m_old(std::setlocale(LC_CTYPE, nullptr))
    {
        m_set = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    }
    ~KivUnicodeCType() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    KivUnicodeCType(const KivUnicodeCType&) = delete;
    KivUnicodeCType& operator=(const KivUnicodeCType&) = delete;
    bool Set() const { return m_set; }

private:
    std::string m_old;
    bool m_set;
};

#endif
