#include "convert/InterfaceCalls.h"

#include <QThread>

CInterfaceCalls::CInterfaceCalls(QObject* pParent) : QObject(pParent) {}

void CInterfaceCalls::Call(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    Pending pending{&fn, nullptr, false};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(&pending);
    }
    // Invoked by name: the wake-up carries nothing of ours, the call itself
    // travels through the queue above.
    QMetaObject::invokeMethod(this, "ServeCalls", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cvDone.wait(lock, [&] { return pending.bDone; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

void CInterfaceCalls::ServeCalls() {
    for (;;) {
        Pending* pPending = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty())
                return;
            pPending = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr error;
        try {
            (*pPending->pFn)();
        } catch (...) {
            // Never into the event loop: the caller gets it.
            error = std::current_exception();
        }
        {
            // Handed over whole: the caller's side holds the last reference.
            std::lock_guard<std::mutex> lock(m_mutex);
            pPending->error = std::move(error);
            pPending->bDone = true;
        }
        m_cvDone.notify_all();
    }
}
