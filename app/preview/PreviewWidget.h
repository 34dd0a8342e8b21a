// The preview control: the window the decoder presents its pictures to. Its surface copies each
// presented RGB32 picture once (on the renderer's thread) and asks for a repaint; the widget paints
// the last picture on the UI thread, scaled to its rectangle, which the decoder sets. Before any
// picture (and under the decoder's blue back, which presents black) it shows black.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "MessagePort.h"
#include "PreviewSurface.h"
#include "UiThreadCaller.h"

namespace app {

// Shared between the widget and the renderer's threads; outlives the widget when a renderer still
// holds it, and then draws into nothing.
class PreviewPictureStore : public plat::PreviewSurface {
public:
    plat::Rect rect() const override;
    void present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) override;

    void setRect(plat::Rect rect);
    // Called after each present, on the presenting thread, while the store is locked.
    void setRepaint(std::function<void()> repaint);
    // Runs paint with the last picture (null before any) under the store's lock.
    void withPicture(const std::function<void(const QImage&)>& paint) const;

private:
    mutable std::mutex m_Mutex;
    plat::Rect m_Rect;                // guarded by m_Mutex
    QImage m_Picture;                 // guarded by m_Mutex
    std::function<void()> m_Repaint;  // guarded by m_Mutex
};

class PreviewWidget : public QWidget {
public:
    explicit PreviewWidget(QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // The handle the decoder is given as its preview window.
    WindowHandle handle() const { return m_Port->handle(); }
    // Moves and resizes the control (dialog client coordinates), as the decoder's rectangle.
    void place(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void publishRect();

    UiThreadCaller m_UiCalls;                   // first: destroyed last, after everything that posts to it
    std::shared_ptr<plat::MessagePort> m_Port;  // names the window; takes no messages
    std::shared_ptr<PreviewPictureStore> m_Store;
    std::atomic<bool> m_UpdatePosted{false};  // an update call queued for the UI thread, not yet run
};

}  // namespace app
