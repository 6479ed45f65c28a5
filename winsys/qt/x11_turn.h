#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>

class QWindow;

namespace winsys {

// What a page turn needs of the X server beyond Qt: whether a window holds
// the keyboard focus, handing it to another window of the program, and the
// moment a window becomes viewable. Neither Expose nor the window's own
// MapNotify tells that: a window mapped below another one of the same size
// gets no Expose, and a window manager maps the window into its frame before
// it maps the frame.
class X11Turn final : public QAbstractNativeEventFilter {
public:
    // Calls `onViewable` with the native id of each watched window as it
    // becomes viewable.
    explicit X11Turn(std::function<void(quintptr window)> onViewable);
    ~X11Turn() override;
    X11Turn(const X11Turn&) = delete;
    X11Turn& operator=(const X11Turn&) = delete;

    // Whether Qt draws through an X server in this run.
    static bool Available();

    // Reports `window` (created, not yet shown) once it is viewable.
    void Watch(const QWindow& window) const;

    // Whether the server's keyboard focus is on `window` itself.
    bool HasFocus(const QWindow& window) const;

    // Gives `to` the keyboard focus, as ICCCM lets the client that holds it
    // do, stamped with the user's latest event time `time`; with that time
    // rejected (a focus change of the window manager's came later), with the
    // server's current time. Returns whether `to` has it.
    bool HandFocus(const QWindow& to, quint32 time) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(quintptr)> onViewable_;
};

}  // namespace winsys
