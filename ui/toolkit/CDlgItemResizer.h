#pragma once
// Moves and stretches registered controls by anchor flags when their parent changes size, for
// dialogs and pages laid out at fixed positions. Each control keeps the distances to the sides it
// is anchored to; the geometry rule itself is a pure function so that it is testable without a
// display. GUI thread only.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace ostrel {

class CDlgItemResizer {
public:
    // Anchor flags; LEFT | RIGHT stretches horizontally, TOP | BOTTOM vertically.
    enum Anchor : unsigned {
        LEFT = 1,
        RIGHT = 2,
        TOP = 4,
        BOTTOM = 8,
        HIDE_OUTSIDE = 16, // hidden while its new rectangle does not fit inside the parent
    };

    // `margin` is taken off the right and bottom of every registered rectangle.
    explicit CDlgItemResizer(QSize margin = QSize(0, 0));
    virtual ~CDlgItemResizer() = default;
    CDlgItemResizer(const CDlgItemResizer&) = delete;
    CDlgItemResizer& operator=(const CDlgItemResizer&) = delete;

    // Registers the control at its present place in its parent; flags 0 registers nothing. The
    // first registration takes the parent's present size as the initial size when none is set.
    void add(QWidget* control, unsigned flags);
    // The same for the parent's child named idcName(controlId); false when there is none.
    bool add(QWidget* parent, int controlId, unsigned flags);
    void setInitialSize(QSize size) { m_initialSize = size; }
    [[nodiscard]] QSize getInitialSize() const { return m_initialSize; }
    [[nodiscard]] int getCount() const { return static_cast<int>(m_records.size()); }

    // Lays the controls out for the parent's present size; nothing while no initial size is known
    // or the parent's window is minimised. Controls deleted meanwhile are passed over.
    void resize(QWidget* parent);

    struct Placement {
        QRect rect;
        bool visible = true;
    };
    // Where a control registered at `registered` (right and bottom exclusive, margin already
    // taken off) goes when the parent grew by (dx, dy) to `client`; `current` is its present size.
    [[nodiscard]] static Placement place(
        unsigned flags, const QRect& registered, QSize current, int dx, int dy, QSize client);

private:
    struct Record {
        unsigned flags;
        QPointer<QWidget> control;
        QRect rect;
    };
    QSize m_margin;
    QSize m_initialSize { 0, 0 };
    std::vector<Record> m_records;
};

// The object name under which a dialog's control with that numeric id is found ("idc_1323").
[[nodiscard]] QString idcName(int controlId);

} // namespace ostrel
