// Renders the main window (both widths) and the settings window into PNG files, on whatever
// platform Qt runs on (scripts/screenshot.sh uses the offscreen one). Each window comes from a
// real start in a fresh temporary program folder.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "app/clock.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/program_lookup.h"
#include "ui/qt_dialogs.h"
#include "ui/settings_window.h"

namespace {

class FixedUserValues final : public ferrodot::UserValueStore {
  public:
    explicit FixedUserValues(std::uint32_t value) : value_(value) {}
    std::uint32_t ReadAutoTask() const override { return value_; }
    void WriteAutoTask(std::uint32_t value) override { value_ = value; }

  private:
    std::uint32_t value_;
};

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    ferrodot::SystemClock clock;
    ferrodot::QtDialogs dialogs;
    bool ok = true;

    struct Shot {
        std::uint32_t advanced;
        const char* file;
    };
    for (const Shot shot : {Shot{1, "main-window.png"}, Shot{0, "main-window-narrow.png"}}) {
        QTemporaryDir folder;
        ferrodot::StartupOptions options;
        options.programFolder = folder.path().toStdString();
        options.searchPath = ferrodot::SearchPathFromEnvironment();
        options.instanceFolder = folder.path();
        FixedUserValues userValues(shot.advanced);
        ferrodot::Application application(options, dialogs, userValues, clock);
        dialogs.SetParentWindow(&application.window());
        if (application.Start()) {
            std::fprintf(stderr, "start-up ended early (is ffmpeg installed?)\n");
            return 1;
        }
        application.window().show();
        ok = Save(application.window(), output.filePath(QString::fromUtf8(shot.file))) && ok;

        if (shot.advanced == 0) {
            ferrodot::SettingsWindow settingsWindow(application.settings(), dialogs,
                                                    &application.window());
            settingsWindow.show();
            ok = Save(settingsWindow, output.filePath(QStringLiteral("settings-window.png"))) && ok;
        }
        application.window().close();
    }
    return ok ? 0 : 1;
}
