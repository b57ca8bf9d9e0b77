#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// Carries calls from a worker thread to the thread this object lives on (the
// interface thread) and makes the caller wait until each call has run there.
// A call made on the object's own thread runs at once. The calls and their
// completion are handed over under a standard mutex, so everything the two
// threads exchange through a call is ordered for a thread checker as it is
// in fact; the event queue only wakes the interface thread.
//
// The interface thread must keep serving its events while a worker may call
// (also inside a nested event loop, such as a message box), and must not
// wait for the worker itself, or the two would wait for each other.
class CInterfaceCalls final : public QObject {
    Q_OBJECT

public:
    explicit CInterfaceCalls(QObject* pParent = nullptr);

    // Runs fn on this object's thread and returns once it has run there. An
    // exception that leaves fn is raised again in the caller.
    void Call(const std::function<void()>& fn);

    // The same for a function with a result, which it returns.
    template <typename Fn> auto Get(Fn fn) -> decltype(fn()) {
        decltype(fn()) result{};
        Call([&] { result = fn(); });
        return result;
    }

private:
    // Runs every queued call, in the order the callers queued them.
    Q_INVOKABLE void ServeCalls();

    struct Pending {
        const std::function<void()>* pFn;
        std::exception_ptr error;
        bool bDone = false;
    };

    std::mutex m_mutex;
    std::condition_variable m_cvDone;
    std::deque<Pending*> m_queue;
};
