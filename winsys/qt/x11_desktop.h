#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>

class QWindow;

namespace winsys {

// What the program needs of the X server beyond Qt: a fixed-size window
// that the window manager offers no resizing of, and for a page turn whether
// a window holds
// the keyboard focus, handing it to another window of the program, and the
// moment a window becomes viewable. Neither Expose nor the window's own
// MapNotify tells that: a window mapped below another one of the same size
// gets no Expose, and a window manager maps the window into its frame before
// it maps the frame.
class X11Desktop final : public QAbstractNativeEventFilter {
public:
    // Calls `onViewable` with the native id of each watched window as it
    // becomes viewable, and `onUnmapped` with that of each window of the
    // program as the server's UnmapNotify for it is read.
    X11Desktop(std::function<void(quintptr window)> onViewable,
               std::function<void(quintptr window)> onUnmapped);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Whether Qt draws through an X server in this run.
    static bool Available();

    // Reports `window` (created, not yet shown) once it is viewable.
    void Watch(const QWindow& window) const;

    // Tells the window manager that `window` (created, not yet shown) can be
    // moved, minimised and closed, nothing else: Qt's Motif hints allow a
    // resize always, and a window manager may offer one despite equal
    // minimum and maximum sizes.
    void OfferNoResize(const QWindow& window) const;

    // Whether a window manager runs: a client redirects the root window's
    // map requests.
    bool HasWindowManager() const;

    // Takes `window` (managed, on its way out) out of KWin's count of the
    // windows that show a caption: KWin names a new window "Form1 <2>" for as
    // long as another normal window of that name is managed, and it judges
    // that once, as it manages the new one. It counts no special window, and
    // it reads the type anew but acts on no change of it; other window
    // managers may redecorate a window whose type changes, so they are left
    // alone.
    void StepAside(const QWindow& window) const;

    // Whether `window` is mapped at the server (viewable or not).
    bool IsMapped(const QWindow& window) const;

    // Whether the server's keyboard focus is on `window` itself.
    bool HasFocus(const QWindow& window) const;

    // Gives `to` the keyboard focus, as ICCCM lets the client that holds it
    // do, stamped with the user's latest event time `time`; with that time
    // rejected (a focus change of the window manager's came later, one that
    // left the focus where it was), with the server's current time. A focus
    // no longer on `from` (where given), or gone elsewhere meanwhile, stays.
    // Returns whether `to` has it.
    bool HandFocus(const QWindow& to, quint32 time, const QWindow* from = nullptr) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(quintptr)> onViewable_;
    std::function<void(quintptr)> onUnmapped_;
};

}  // namespace winsys
