// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AudioModule.h"

#include "ui/AuditionSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

QString ModulePath()
{
    const QString given = qEnvironmentVariable("BEATSTAMP_AUDIO_MODULE");
    if (!given.isEmpty())
        return given;
    // Beside the program's own folder, as built and as installed.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(BEATSTAMP_AUDIO_MODULE_FROM_BIN);
    return QFile::exists(beside) ? beside : QStringLiteral(BEATSTAMP_AUDIO_MODULE_INSTALLED);
}

const TAudioModuleLoad& Loaded()
{
    static const TAudioModuleLoad loaded = LoadAudioModuleFrom(ModulePath());
    return loaded;
}

// Where the module cannot be loaded, each start says why.
class TMissingSink : public TAudioSink {
public:
    explicit TMissingSink(QString problem) : Problem(std::move(problem)) {}
    QString Start(QIODevice&, int, int) override { return Problem; }
    void Stop() override {}

private:
    QString Problem;
};

} // namespace

TAudioModuleLoad LoadAudioModuleFrom(const QString& path)
{
    // Loaded for good: the QLibrary goes, the library stays, as the sinks it
    // made may outlive any one caller.
    QLibrary library(path);
    const auto entry = reinterpret_cast<TAudioModuleEntry>(library.resolve(AudioModuleEntry));
    if (!entry)
        return {nullptr, QStringLiteral("cannot load the sound output (%1)").arg(library.errorString())};
    return {entry(), {}};
}

const TAudioModule* LoadAudioModule(QString* problem)
{
    const TAudioModuleLoad& loaded = Loaded();
    if (problem)
        *problem = loaded.Problem;
    return loaded.Module;
}

TAuditionDecode DecodeThroughModule(const std::string& path, double secondsMax, const std::atomic<bool>* cancel)
{
    QString problem;
    if (const TAudioModule* module = LoadAudioModule(&problem))
        return module->Decode(path, secondsMax, cancel);
    TAuditionDecode failed;
    failed.Problem = problem.toStdString();
    return failed;
}

std::unique_ptr<TAudioSink> SystemAudioSink()
{
    QString problem;
    if (const TAudioModule* module = LoadAudioModule(&problem))
        return std::unique_ptr<TAudioSink>(module->NewSystemSink());
    return std::make_unique<TMissingSink>(problem);
}
