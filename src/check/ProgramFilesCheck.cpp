/*
 * Goes through the files on disk that the module's FullPath and PromoFolder lead to and writes the
 * outcome to the report. The three checks run in turn and share nothing but the report, so a
 * problem found by one does not stop the next. Pictures from the installation and from the promo
 * folder go through the same decoding test, whose empty answer means the picture is good.
 */
#include "check/ProgramFilesCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "platform/Pictures.h"
#include "player/PromoFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

namespace {

// Empty when the file is a picture that decodes, else what is wrong with it.
QString PictureProblem(const QString& path)
{
    // isFile is false for a folder too, so a folder with the picture's name counts as missing.
    if (!QFileInfo(path).isFile())
        return QStringLiteral("missing");
    QImageReader reader(path);
    // read decodes the image data instead of trusting the name or header, so a truncated or
    // renamed file can show up here. Of an animation such as loading.gif it decodes the first
    // frame.
    if (reader.read().isNull())
        return QStringLiteral("not a picture (%1)").arg(reader.errorString());
    return QString();
}

void CheckInstallationPictures(const Tfmodule& module, CheckReport& report)
{
    for (const char* name : {"loading.gif", "listatas.png", "switch.jpg", "switch1.jpg"}) {
        const QString path =
            NativePath(module.FullPath + QStringLiteral("tools\\gambar\\") + QLatin1String(name));
        const QString problem = PictureProblem(path);
        if (problem.isEmpty())
            report.Ok(QStringLiteral("picture ") + path);
        else
            report.Problem(QStringLiteral("picture ") + path, problem,
                           QStringLiteral("copy the installation's pictures into "
                                          "tools/gambar of the program folder"));
    }
}

void CheckPage(const Tfmodule& module, CheckReport& report)
{
    // The name is appended without a separator, so FullPath must already end in one.
    const QString path = module.FullPath + QStringLiteral("CaApi.htm");
    if (QFileInfo(path).isFile() && QFileInfo(path).isReadable())
        report.Ok(QStringLiteral("page ") + path);
    else
        report.Problem(QStringLiteral("page ") + path,
                       QStringLiteral("missing; pitch and tempo do not work"),
                       QStringLiteral("copy CaApi.htm into the program folder"));
}

void CheckPromoFolder(const Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("promo folder ") + module.PromoFolder;
    // A missing folder and an empty one get different advice, and each ends the check with a
    // single line.
    if (!QFileInfo(module.PromoFolder).isDir()) {
        report.Problem(subject, QStringLiteral("missing; the idle TV shows no promo"),
                       QStringLiteral("create it and put the venue's promo pictures in it, or "
                                      "set [Linux] PromoFolder"));
        return;
    }
    const QStringList files = PromoFiles(module.PromoFolder);
    if (files.isEmpty()) {
        report.Problem(subject, QStringLiteral("holds no pictures; the idle TV shows no promo"),
                       QStringLiteral("put the venue's promo pictures in it"));
        return;
    }
    int bad = 0;
    for (const QString& file : files) {
        // The names from PromoFiles are joined to the folder here, so they have to be relative to
        // it.
        const QString problem = PictureProblem(module.PromoFolder + QLatin1Char('/') + file);
        if (problem.isEmpty())
            continue;
        ++bad;
        report.Problem(subject + QLatin1Char('/') + file, problem,
                       QStringLiteral("remove it from the promo folder: the promo screen logs "
                                      "a failure each time it comes to it"));
    }
    // The summary line appears only when no picture failed: with 5 files of which 2 are bad, the
    // report gets two problem lines and no OK line.
    if (bad == 0)
        report.Ok(subject, QStringLiteral("%1 pictures").arg(files.size()));
}

} // namespace

void CheckProgramFiles(const Tfmodule& module, CheckReport& report)
{
    CheckInstallationPictures(module, report);
    CheckPage(module, report);
    CheckPromoFolder(module, report);
}
