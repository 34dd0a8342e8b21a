#include "PreviewWidget.h"

#include <QPainter>
#include <QPointer>

#include <cstring>

namespace app {

plat::Rect PreviewPictureStore::rect() const {
    std::lock_guard lock(m_Mutex);
    return m_Rect;
}

void PreviewPictureStore::setRect(plat::Rect rect) {
    std::lock_guard lock(m_Mutex);
    m_Rect = rect;
}

void PreviewPictureStore::present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) {
    if (!rgb32 || width <= 0 || height <= 0 || pitch < static_cast<size_t>(width) * 4) return;
    std::lock_guard lock(m_Mutex);
    if (m_Picture.width() != width || m_Picture.height() != height)
        m_Picture = QImage(width, height, QImage::Format_RGB32);
    // Bytes B, G, R, 0xFF per pixel are QImage's RGB32 on a little-endian machine.
    plat::copyOpaqueRows(m_Picture.bits(), static_cast<size_t>(m_Picture.bytesPerLine()), rgb32, pitch, width,
                         height);
    if (m_Repaint) m_Repaint();
}

void PreviewPictureStore::setRepaint(std::function<void()> repaint) {
    std::lock_guard lock(m_Mutex);
    m_Repaint = std::move(repaint);
}

void PreviewPictureStore::withPicture(const std::function<void(const QImage&)>& paint) const {
    std::lock_guard lock(m_Mutex);
    paint(m_Picture);
}

PreviewWidget::PreviewWidget(QWidget* parent)
    : QWidget(parent),
      m_Port(
          plat::MessagePort::create(plat::MessagePort::Kind::Direct, [](const plat::Message&) { return 0; })),
      m_Store(std::make_shared<PreviewPictureStore>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Posting a repaint to a living widget is safe from any thread; the destructor clears this
    // under the store's lock, so it never runs for a widget that is gone. While one repaint waits
    // for the UI thread, later pictures ride on it: it paints the last one. It paints at once
    // (with whatever else waits to be painted): an update would take the event loop round again.
    m_Store->setRepaint([this] {
        if (m_UpdatePosted.exchange(true)) return;
        m_UiCalls.post([this] {
            m_UpdatePosted.store(false);
            repaint();
        });
    });
    plat::registerPreviewSurface(m_Port->handle(), m_Store);
}

PreviewWidget::~PreviewWidget() {
    plat::unregisterPreviewSurface(m_Port->handle());
    m_Store->setRepaint(nullptr);
    m_Port->close();
}

void PreviewWidget::place(const QRect& rect) {
    setGeometry(rect);
    // A hidden widget gets its move and resize events only when shown; the decoder may ask before.
    publishRect();
}

void PreviewWidget::publishRect() { m_Store->setRect(plat::Rect{x(), y(), x() + width(), y() + height()}); }

void PreviewWidget::moveEvent(QMoveEvent*) { publishRect(); }
void PreviewWidget::resizeEvent(QResizeEvent*) { publishRect(); }

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_Store->withPicture([&](const QImage& picture) {
        if (picture.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), picture);
    });
}

}  // namespace app
