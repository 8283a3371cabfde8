/*
 * Takes snapshots of an App's controls and counters as plain values, so that a test can compare
 * the whole state in one assertion. controls_of and counters_of read the live widgets at the
 * moment of the call, and the toString specialization lets QCOMPARE print both snapshots when they
 * differ.
 */
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <vector>

#include "activity_log.h"
#include "address_field.h"
#include "app.h"
#include "styled_buttons.h"

namespace tarvilon::testing {

// The state of the driven controls, as one comparable value.
struct Controls {
    bool start = false;
    bool stop = false;
    bool exporting = false;
    bool entry = false;
    QString progress;
    friend bool operator==(const Controls&, const Controls&) = default;
};

inline Controls controls_of(App& app) {
    return {app.btn_start->button()->isEnabled(), app.btn_stop->button()->isEnabled(),
            app.btn_export->button()->isEnabled(), app.url_entry->isEnabled(),
            app.progress_label->text()};
}

inline QStringList counters_of(App& app) {
    return {app.stat_pages->text(), app.stat_broken->text(), app.stat_external->text()};
}

inline const QStringList ZERO_COUNTERS{"Страниц: 0", "Битых: 0", "Внешних: 0"};

}  // namespace tarvilon::testing

namespace QTest {
template <>
inline char* toString(const tarvilon::testing::Controls& c) {
    // The progress text goes in last, so a "%1" inside it is not taken for a placeholder; qstrdup
    // makes the copy that QTest later frees.
    return qstrdup(QStringLiteral("start=%1 stop=%2 export=%3 entry=%4 progress='%5'")
                       .arg(c.start)
                       .arg(c.stop)
                       .arg(c.exporting)
                       .arg(c.entry)
                       .arg(c.progress)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest
