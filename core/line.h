// Wires between chips. A chip names, as members, the lines it drives (OutputLine)
// and the pins of other chips it samples (InputLine); the machine connects them
// when it assembles the board, so no chip holds another and each one builds and
// runs alone in a test.
//
// A line is a function pointer and the object it acts on: using it costs one
// indirect call, and nothing is allocated. A line nobody connected does nothing
// (an output) or reads as a pin tied low (an input: the value type's zero).
//
// Connecting names the function as a template argument, either a member function
// of the target or a function taking the target first:
//
//     opm.ct2_line.connect<&Fdc::set_force_ready>(fdc);
//     opm.irq_line.connect<opm_interrupt>(mfp);   // void opm_interrupt(Mfp&)
//     adpcm.control_line.connect<&Ppi::port_c>(ppi);
#pragma once

#include <type_traits>

namespace mivoda {

// A line a chip drives: a pulse (no arguments, e.g. a request) or a level or
// count passed as the arguments.
template <class... Args>
class OutputLine {
public:
    template <auto Fn, class Target>
    void connect(Target& target) {
        target_ = &target;
        handler_ = &call<Fn, Target>;
    }
    void disconnect() {
        target_ = nullptr;
        handler_ = &idle;
    }

    void operator()(Args... args) const { handler_(target_, args...); }

private:
    template <auto Fn, class Target>
    static void call(void* target, Args... args) {
        Target& t = *static_cast<Target*>(target);
        if constexpr (std::is_member_function_pointer_v<decltype(Fn)>)
            (t.*Fn)(args...);
        else
            Fn(t, args...);
    }
    static void idle(void*, Args...) {}

    void (*handler_)(void*, Args...) = &idle;
    void* target_ = nullptr;
};

// A pin of another chip that a chip samples when it needs the value.
template <class T>
class InputLine {
public:
    template <auto Fn, class Source>
    void connect(const Source& source) {
        source_ = &source;
        reader_ = &read<Fn, Source>;
    }
    void disconnect() {
        source_ = nullptr;
        reader_ = &low;
    }

    T operator()() const { return reader_(source_); }

private:
    template <auto Fn, class Source>
    static T read(const void* source) {
        const Source& s = *static_cast<const Source*>(source);
        if constexpr (std::is_member_function_pointer_v<decltype(Fn)>)
            return (s.*Fn)();
        else
            return Fn(s);
    }
    static T low(const void*) { return T{}; }

    T (*reader_)(const void*) = &low;
    const void* source_ = nullptr;
};

}  // namespace mivoda
