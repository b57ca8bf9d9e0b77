/*
 * Keeps the interaction in force behind an atomic pointer, which SetInteraction stores with
 * release order and Interaction loads with acquire order. When nothing has been installed, a
 * built-in silent implementation answers instead.
 */
#include "convert/Interaction.h"

#include <atomic>

namespace {

class SilentInteraction final : public IInteraction {
public:
    MsgAnswer ShowMessage(const QString&, MsgKind kind) override {
        return kind == MsgKind::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    QStringList GetOpenFileNames(const QString&, const QString&,
                                 const QList<FileFilter>&) override {
        return {};
    }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    bool OpenWithDesktop(const QString&) override { return false; }
};

SilentInteraction g_silent;
std::atomic<IInteraction*> g_current{&g_silent};

} // namespace

IInteraction& Interaction() {
    return *g_current.load(std::memory_order_acquire);
}

void SetInteraction(IInteraction* pInteraction) {
    // nullptr is never stored, so Interaction always has an object to dereference.
    g_current.store(pInteraction ? pInteraction : &g_silent, std::memory_order_release);
}
