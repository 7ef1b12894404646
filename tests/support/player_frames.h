#pragma once
// What the preview player really puts out: every frame that reaches the
// video output of the window's player, with the window's state at that
// moment. Reads frames, not the screen, so it works on any platform.
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QSize>

class FPub;
class QWidget;

class PlayerFrames
{
public:
    // Makes the window's player (as its first use would) and listens to its
    // video output from now on.
    explicit PlayerFrames(FPub &w);
    ~PlayerFrames();
    PlayerFrames(const PlayerFrames &) = delete;
    PlayerFrames &operator=(const PlayerFrames &) = delete;

    struct Frame
    {
        QSize size;
        QList<QColor> at;         // the colours at the watched points (invalid when outside)
        bool buttonsOff = false; // the watched button and the tabs were disabled
        bool onShownPage = false; // the picture lies on the shown tab page, visible, not empty
    };
    // The points whose colours each frame records, and the button whose
    // state it records with the tabs'.
    void watch(const QList<QPoint> &points, const QWidget *button = nullptr);
    void clear() { m_frames.clear(); }
    const QList<Frame> &frames() const { return m_frames; }
    // Frames of `size` whose watched points are within `tolerance` of
    // `colours` (one colour per point).
    int count(QSize size, const QList<QColor> &colours, int tolerance = 40) const;
    // Whether every frame came while the button and tabs were disabled and
    // the picture lay on the shown page.
    bool allWhileBusyOnShownPage() const;

private:
    FPub &m_w;
    QList<QPoint> m_points;
    const QWidget *m_button = nullptr;
    QList<Frame> m_frames;
    QMetaObject::Connection m_connection;
};
