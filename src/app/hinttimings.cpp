/*
 * Sets tooltip timing for the whole application by two means: a proxy style answers the question
 * about the delay, and an event filter on the application shows the text with a chosen duration.
 * Both are installed by one call, which needs an existing QApplication.
 */
#include "app/hinttimings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace tarnwick {

namespace {

class HintStyle : public QProxyStyle {
public:
    HintStyle(const QString& base, int showDelayMs) : QProxyStyle(base), m_showDelay(showDelayMs) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return m_showDelay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int m_showDelay;
};

// Shows every widget's hint for the same time, unless the widget asked for a time of its own.
class HintDuration : public QObject {
public:
    HintDuration(int visibleMs, QObject* parent) : QObject(parent), m_visible(visibleMs) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A negative duration is Qt's default and means the widget chose none; other widgets
            // keep their own time.
            if (!widget->toolTip().isEmpty() && widget->toolTipDuration() < 0) {
                auto* help = static_cast<QHelpEvent*>(event);
                QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, m_visible);
                // Consumes the event, or the widget would show its hint again with the default
                // time.
                return true;
            }
        }
        return false;
    }

private:
    int m_visible;
};

} // namespace

void applyHintTimings(int showDelayMs, int visibleMs) {
    static HintDuration* installed = nullptr;
    // Later calls change nothing, so the first pair of times stays in force.
    if (installed)
        return;
    // The base style is built anew from its name, because setStyle deletes the old style object.
    // The application takes ownership of the new one.
    QApplication::setStyle(new HintStyle(QApplication::style()->name(), showDelayMs));
    installed = new HintDuration(visibleMs, qApp);
    qApp->installEventFilter(installed);
}

} // namespace tarnwick
