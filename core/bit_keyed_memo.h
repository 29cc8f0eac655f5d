// A one-entry memo keyed on the exact bits of a pure function's inputs: for a function that the
// same thread calls again and again at one point (the stages ask for the same Hamiltonian parts
// many times per step), it returns the number the same computation gave the first time. Each
// memo is a thread_local object of its stage (zero-initialized, hence invalid at first); the key
// words and the comparison against the inputs belong to the stage, which knows what they are.
// C++ only.
#ifndef ZIVERER_CORE_BIT_KEYED_MEMO_H
#define ZIVERER_CORE_BIT_KEYED_MEMO_H

#include <cstdint>
#include <cstring>

namespace zv {

template <int KeyWords, class Value> struct BitKeyedMemo {
    bool valid; // zero-initialized: thread storage
    uint64_t key[KeyWords];
    Value value;
};

// The 64 bits of the double (or any eight bytes) at p.
inline uint64_t bits_at(const void *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The address of a thread_local memo, looked up once: compilers otherwise repeat the
// thread-storage lookup (a call, in a shared library) at every access.
template <class Memo> inline Memo *looked_up_once(Memo *memo)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(memo));
#endif
    return memo;
}

} // namespace zv

#endif
