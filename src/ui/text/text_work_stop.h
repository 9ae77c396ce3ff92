#pragma once

// Laying out and drawing text that runs long (a line of millions of
// characters) gives up when its caller was cancelled, but only where the
// caller opened a TextWorkMayStop on this thread: those callers throw away
// what a stopped render gives. Everywhere else text is always drawn whole,
// so a cancel can never leave a layer with part of its text.

namespace velmor::ui {

// While alive, text_work_stopped() on the calling thread answers the
// thread's cancel check (cancel_requested). Scopes nest.
class TextWorkMayStop {
public:
    TextWorkMayStop();
    ~TextWorkMayStop();
    TextWorkMayStop(const TextWorkMayStop&) = delete;
    TextWorkMayStop& operator=(const TextWorkMayStop&) = delete;

private:
    bool previous_;
};

// True when a scope is open and the caller was cancelled.
[[nodiscard]] bool text_work_stopped();

// Asks text_work_stopped() once every `every` calls of ask(), and keeps
// its answer once it was true: for loops over glyphs, where asking each
// time would cost more than the glyph.
class TextWorkStopProbe {
public:
    explicit TextWorkStopProbe(int every = 256) : every_(every) {}
    [[nodiscard]] bool ask();

private:
    int every_;
    int count_ = 0;
    bool stopped_ = false;
};

}  // namespace velmor::ui
