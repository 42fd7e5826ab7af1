// Renders every registered page state into <build>/screens/<page>-<state>.png at twice the size and
// checks each for clipping and for its words: a child poking out of its parent, a wrapped text given
// less height than it needs or a shown text that names another platform fails the run. Arguments: an
// optional pattern that selects states by "<page>-<state>".

#include "ScreenStates.h"

#include "fakes/PlatformWords.h"
#include "ui/design/Controls.h"
#include "ui/design/LightSweep.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/RootView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::vector<ScreenState>& states()
{
    static std::vector<ScreenState> all;
    return all;
}

QString widgetName(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto* label = qobject_cast<const TextLabel*>(widget))
        name += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    return name;
}

// Everything shown must fit inside its parent, and wrapped text must get the height it needs.
QStringList clippingProblems(const QWidget& root)
{
    QStringList problems;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || widget->isWindow())
            continue;
        const QWidget* parent = widget->parentWidget();
        // A scroll area's content is meant to be larger than the part it shows.
        const auto* scrolling = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        const bool scrolled = scrolling && scrolling->viewport() == parent;
        if (!scrolled && !parent->rect().contains(widget->geometry()))
            problems << QStringLiteral("%1 at (%2, %3, %4 x %5) sticks out of %6 (%7 x %8)")
                            .arg(widgetName(widget))
                            .arg(widget->x())
                            .arg(widget->y())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(widgetName(parent))
                            .arg(parent->width())
                            .arg(parent->height());
        const auto* label = qobject_cast<const TextLabel*>(widget);
        if (label && label->mode() == TextLabel::Mode::Wrap && label->height() < label->heightForWidth(label->width()))
            problems << QStringLiteral("%1 is %2 high but needs %3").arg(widgetName(label)).arg(label->height()).arg(
                label->heightForWidth(label->width()));
    }
    return problems;
}

// Every text the state shows: labels, titles, field contents and placeholders, picker rows, tool tips.
QStringList shownTexts(const QWidget& root)
{
    QStringList texts{root.windowTitle(), root.toolTip()};
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root))
            continue;
        texts << widget->toolTip();
        if (const auto* label = qobject_cast<const TextLabel*>(widget))
            texts << label->text();
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* pill = qobject_cast<const Pill*>(widget))
            texts << pill->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        else if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget))
            texts << editor->toPlainText() << editor->placeholderText();
        else if (const auto* picker = qobject_cast<const QComboBox*>(widget))
            for (int row = 0; row < picker->count(); ++row)
                texts << picker->itemText(row);
    }
    texts.removeAll(QString());
    return texts;
}

// `backendValues` are the backend's own (the ticket areas, "Mac & Hardware" among them): they stay as it
// sends them.
QStringList wordProblems(const QWidget& root, const std::vector<QString>& backendValues)
{
    QStringList problems;
    for (const QString& text : shownTexts(root)) {
        if (std::find(backendValues.begin(), backendValues.end(), text) != backendValues.end())
            continue;
        const QStringList words = otherPlatformWords(text);
        if (!words.isEmpty())
            problems << QStringLiteral("\"%1\" says %2").arg(text.left(80), words.join(QStringLiteral(", ")));
    }
    return problems;
}

QImage renderAt2x(QWidget& widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderRoot(RootView& root)
{
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.show();
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        root.sync();
        root.layout()->activate();
        root.resize(root.sizeHint());
        QApplication::processEvents();
    }
    // The light sweep at three quarters of its run, so the picture shows where it is drawn.
    for (LightSweep* sweep : root.findChildren<LightSweep*>()) {
        sweep->setReduceMotion(false);
        sweep->setClock([] { return LightSweep::period * (0.55 + 0.45 * 0.75); });
    }
    return renderAt2x(root);
}

// A window of its own keeps the size it gave itself. A floating panel, which draws its card on a
// transparent window, is shown over a desktop grey with a margin, so its rounded corners show.
QImage renderWindow(QWidget& window)
{
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();
    if (!window.testAttribute(Qt::WA_TranslucentBackground))
        return renderAt2x(window);
    if (window.layout())
        window.layout()->activate();
    QApplication::processEvents();
    constexpr int margin = 24;
    QImage image((window.size() + QSize(2 * margin, 2 * margin)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(214, 219, 223));
    window.render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

GalleryModel::GalleryModel()
{
    SupportConfig config;
    config.device_id = QStringLiteral("dev-1");
    config.support_token = QStringLiteral("tok");
    config.base_url = QStringLiteral("http://127.0.0.1:9/");
    config.client_name = QStringLiteral("Acme Dental");
    config.help_email = QStringLiteral("help@acme-dental.example");
    config.help_phone = QStringLiteral("020 7946 0018");
    model.config = config;
    model.device = checkedIn(120);
    system.hostName = QStringLiteral("Reception PC");
    system.uptime = 3 * 86400 + 5 * 3600;
    system.volume = VolumeCapacity{212'000'000'000, 494'384'795'648};
}

DeviceInfo GalleryModel::checkedIn(double secondsAgo, bool protectOK, const QString& protectState) const
{
    DeviceInfo device;
    device.last_checkin_epoch = double(model.now.get().toMSecsSinceEpoch()) / 1000.0 - secondsAgo;
    device.protect_ok = protectOK;
    if (!protectState.isEmpty())
        device.protect_state = protectState;
    return device;
}

bool addStates(std::initializer_list<ScreenState> added)
{
    states().insert(states().end(), added.begin(), added.end());
    return true;
}

const std::vector<ScreenState>& registeredStates()
{
    return states();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(OrvyFonts::system(13));
    const QRegularExpression only(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    const QString outDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QDir().mkpath(outDir);

    int rendered = 0, failed = 0;
    for (const ScreenState& state : registeredStates()) {
        const QString name = QString::fromLatin1(state.page) + QLatin1Char('-') + QString::fromLatin1(state.state);
        if (!only.match(name).hasMatch())
            continue;
        auto gallery = std::make_unique<GalleryModel>();
        state.prepare(*gallery);
        std::shared_ptr<QWidget> shown = state.window ? state.window(*gallery) : nullptr;
        std::unique_ptr<RootView> root = shown ? nullptr : std::make_unique<RootView>(ScreenContext{gallery->model, gallery->links});
        const QImage image = shown ? renderWindow(*shown) : renderRoot(*root);
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        const QWidget& window = shown ? *shown : static_cast<QWidget&>(*root);
        QStringList problems = clippingProblems(window) + wordProblems(window, gallery->model.categories());
        if (image.isNull() || !image.save(path))
            problems << QStringLiteral("could not write ") + path;
        for (const QString& problem : problems)
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(problem));
        std::printf("%s %s\n", problems.isEmpty() ? "ok  " : "FAIL", qPrintable(path));
        failed += problems.isEmpty() ? 0 : 1;
        ++rendered;
        // A removed panel leaves through the event loop; it goes before the model it shows.
        root.reset();
        shown.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%d states rendered, %d with problems\n", rendered, failed);
    return rendered > 0 && failed == 0 ? 0 : 1;
}
