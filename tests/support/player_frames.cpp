/*
 * Records, for each valid frame reaching the window's video sink, its size, the colours at the
 * watched points, whether the tabs and watched button were disabled, and whether the picture lay
 * on the shown page. count and allWhileBusyOnShownPage then judge that list. Each frame uses the
 * points and button set at the moment it arrives, so watch should be called first.
 */
#include "support/player_frames.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include "app/fpub.h"
#include "support/media_fixtures.h"

PlayerFrames::PlayerFrames(FPub &w) : m_w(w)
{
    // Creates the player first so that wmpVideo's sink exists before connecting to it.
    w.Player();
    m_connection = QObject::connect(w.wmpVideo->videoSink(), &QVideoSink::videoFrameChanged,
                                    [this](const QVideoFrame &frame) {
        // The player clears its picture with an empty frame when it stops.
        if (!frame.isValid())
            return;
        Frame f;
        f.size = frame.size();
        const QImage image = frame.toImage();
        for (const QPoint &p : m_points)
            f.at << (image.rect().contains(p) ? image.pixelColor(p) : QColor());
        const TabControl *tabs = m_w.SSTab1;
        // With no watched button, the tabs' state alone decides.
        f.buttonsOff = !tabs->isEnabled() && (!m_button || !m_button->isEnabled());
        const QWidget *picture = m_w.wmpVideo;
        f.onShownPage = tabs->currentWidget() && tabs->currentWidget()->isAncestorOf(picture) &&
                        picture->isVisible() && !picture->size().isEmpty();
        m_frames << f;
    });
}

PlayerFrames::~PlayerFrames()
{
    // Disconnects so that the lambda, which captures this, cannot run after destruction.
    QObject::disconnect(m_connection);
}

void PlayerFrames::watch(const QList<QPoint> &points, const QWidget *button)
{
    m_points = points;
    m_button = button;
}

int PlayerFrames::count(QSize size, const QList<QColor> &colours, int tolerance) const
{
    int n = 0;
    for (const Frame &f : m_frames) {
        // A frame must match in size and in the number of points; an invalid colour, from a point
        // outside the image, fails the frame.
        bool all = f.size == size && f.at.size() == colours.size();
        for (qsizetype i = 0; all && i < colours.size(); ++i)
            all = f.at[i].isValid() && fixtures::nearColor(f.at[i], colours[i], tolerance);
        n += all ? 1 : 0;
    }
    return n;
}

bool PlayerFrames::allWhileBusyOnShownPage() const
{
    for (const Frame &f : m_frames)
        if (!f.buttonsOff || !f.onShownPage)
            return false;
    return true;
}
