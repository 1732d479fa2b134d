// The report builders and design dialogs in the gallery: a built list report's page with its
// underlined headers, and every design dialog drawn without a text cut off.
#include "tests/gallery/gallery.h"

#include "classlib/metadata/control_metadata.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace report_design_gallery_test {

int inkIn(const QImage& image, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

QImage renderScene(const char* name) {
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    if (!gallery::render(*scene, path).empty())
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

TEST(ReportDesignGallery, BuiltListReportPage) {
    const QImage image = renderScene("report-builder-list");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(794, 1123));
    // Each header is underlined across its column (a line two pixels high, not painted over by
    // the detail band below it).
    const int lineRow = [&] {
        for (int y = 80; y < 110; ++y)
            if (inkIn(image, QRect(40, y, 60, 1)) == 60)
                return y;
        return -1;
    }();
    ASSERT_GT(lineRow, 0);
    EXPECT_EQ(inkIn(image, QRect(122, lineRow, 100, 1)), 100);
    // Five record lines below the headers, the page number at the foot.
    EXPECT_GT(inkIn(image, QRect(40, lineRow + 4, 360, 100)), 500);
    EXPECT_GT(inkIn(image, QRect(700, 1060, 70, 30)), 20);
}

// Names of the texts that do not fit their widgets: labels (wrapped ones by height), buttons,
// check boxes, radio buttons and group-box titles, measured with the fonts they are drawn in.
std::vector<std::string> CutOff(QWidget* root) {
    std::vector<std::string> out;
    auto name = [](QWidget* w, const QString& text) {
        return (w->objectName() + " '" + text + "'").toStdString();
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            QString text = l->text();
            text.remove(QLatin1Char('&'));
            if (text.isEmpty())
                continue;
            const bool fits = l->wordWrap()
                                  ? l->heightForWidth(l->width()) <= l->height()
                                  : fm.horizontalAdvance(text) + l->indent() <= l->width() &&
                                        fm.height() <= l->height();
            if (!fits)
                out.push_back(name(w, text));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (fm.horizontalAdvance(g->title()) + 16 > g->width())
                out.push_back(name(w, g->title()));
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            if (text.isEmpty())
                continue; // arrow buttons
            const int room = qobject_cast<QPushButton*>(w) ? b->width() - 8 : b->width();
            const int need =
                qobject_cast<QPushButton*>(w) ? fm.horizontalAdvance(text) : b->sizeHint().width();
            if (need > room || fm.height() > b->height())
                out.push_back(name(w, text));
        }
    }
    return out;
}

TEST(ReportDesignGallery, EveryDialogDrawsWithNoTextCutOff) {
    for (const char* sceneName :
         {"report-text-settings", "report-expression-settings", "report-expression-builder",
          "report-expression-builder-functions", "report-expression-builder-parameters",
          "report-expression-builder-variables", "report-environment-editor", "report-settings",
          "report-about"}) {
        SCOPED_TRACE(sceneName);
        const gallery::Scene* scene = gallery::findScene(sceneName);
        ASSERT_NE(scene, nullptr);
        std::unique_ptr<QWidget> widget = scene->make();
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        QApplication::processEvents();
        EXPECT_EQ(CutOff(widget.get()), std::vector<std::string>{});
        // Every named caption reaches the language files (the unnamed ones are engine texts).
        std::set<QString> listed;
        for (const classlib::TranslatableText& t : classlib::translatableTexts(widget.get()))
            listed.insert(t.componentName);
        EXPECT_TRUE(listed.count(widget->objectName()));
        for (QWidget* w : widget->findChildren<QWidget*>()) {
            const bool captioned = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                   qobject_cast<QGroupBox*>(w);
            if (captioned && w->isVisibleTo(widget.get()) && !w->objectName().isEmpty()) {
                EXPECT_TRUE(listed.count(w->objectName())) << w->objectName().toStdString();
            }
        }
        const QImage image = renderScene(sceneName);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), widget->size());
    }
}

} // namespace report_design_gallery_test
