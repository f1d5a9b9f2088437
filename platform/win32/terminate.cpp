// How a failure inside the C++ runtime ends the exe, with the same ending and a smaller file.
// Only for libstdc++ (the MinGW build); CMake adds this file to the exe there alone.
//
// The runtime's own terminate handler prints the uncaught exception's type, demangled, and its
// what() to stderr, then calls std::abort(). A GUI exe has no stderr, so the message goes nowhere,
// yet printing it links in the demangler. Ours calls std::abort() straight away: same exit value
// (3), same lack of cleanup.
//
// The runtime's std::__throw_* functions (called by std::string and std::vector on misuse and on
// exhausted memory) live in one object with every exception class, whose copy-on-write message
// strings bring in a second whole string implementation. Nothing in this program catches an
// exception, so a thrown std::length_error or std::out_of_range can only end in terminate() and
// std::abort(); the ones whose exceptions carry a message call std::abort() directly, as
// libstdc++ itself does when it is built without exceptions. The ones without a message still
// throw their exception, since that costs next to nothing: a future `catch (std::bad_alloc&)`
// keeps working. A catch of std::exception or (...) around string or vector misuse would not see
// the message-carrying ones: that code would need the runtime's versions back (drop this file).
//
// Every definition matches the runtime's declaration in <bits/functexcept.h>, and all of that
// object's functions are here, so the linker never needs the runtime's object: should a later
// runtime add one and pull its object in, the link fails loudly with a duplicate definition.
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#if defined(__GLIBCXX__)
#include <bits/functexcept.h>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }

void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
}  // namespace std
#endif
