// Numbers in our text always use the C conventions ('.' as decimal point), whatever locale the
// calling program has chosen. CNumericLocale switches the calling thread alone to the C locale
// for its lifetime, so other threads and the program's own locale setting are left untouched.
#ifndef ZIVERER_CORE_C_LOCALE_H
#define ZIVERER_CORE_C_LOCALE_H

#include <locale.h>

namespace zv {

class CNumericLocale {
public:
    CNumericLocale()
    {
        c_locale_ = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        if (c_locale_ != (locale_t)0)
            previous_ = uselocale(c_locale_);
    }
    ~CNumericLocale()
    {
        if (c_locale_ != (locale_t)0) {
            uselocale(previous_);
            freelocale(c_locale_);
        }
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t c_locale_ = (locale_t)0;
    locale_t previous_ = (locale_t)0;
};

} // namespace zv

#endif
