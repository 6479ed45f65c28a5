#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace bench {

// Counts the paint events that reach any widget: a frame is done when the
// widgets of a window have painted after a change (on X11 only once the
// server has exposed a new window).
class PaintCounter final : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    long Count() const { return paints_; }

    // Runs the event loop, deleting what waits for deletion, until a widget
    // has painted after `before`; false after 5 s without.
    bool WaitForFrameAfter(long before)
    {
        QElapsedTimer waited;
        waited.start();
        while (paints_ == before) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (waited.elapsed() > 5000) return false;
        }
        return true;  // a repaint pass paints and flushes within one dispatch
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()) ++paints_;
        return false;
    }

private:
    long paints_ = 0;
};

}  // namespace bench
