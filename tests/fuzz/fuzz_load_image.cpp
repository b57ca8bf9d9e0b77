// libFuzzer target: any bytes, given to the image engine as a file, must load
// or fail cleanly; what loads must also turn and save.
#include "convert/AxImage.h"
#include "convert/AxImageLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

QString g_input;
QString g_output;

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(Quiet);
    // Giant headers would only measure the machine's memory.
    AxImageLimits::SetMaxPixels(4'000'000);
    const QString base = QDir::tempPath() + QStringLiteral("/zephyra-fuzz-%1").arg(getpid());
    g_input = base + QStringLiteral(".in");
    g_output = base + QStringLiteral(".jpeg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile file(g_input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CAxImage engine;
    const int code = engine.GetFormatCode(QStringLiteral("jpeg"));
    if (engine.LoadImage(g_input, code)) {
        if (engine.GetImageWidth() <= 0 || engine.GetImageHeight() <= 0)
            __builtin_trap();
        engine.SetJpegQuality(int(size % 100) + 1);
        if (size % 2)
            engine.Rotate();
        if (!engine.SaveImage(g_output, code))
            __builtin_trap();
    } else if (engine.GetErrorText().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
