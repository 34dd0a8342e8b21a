// The dialog's recording, screenshot and file controls, and the names of recordings and screenshots.
#include <cstdio>
#include <filesystem>

#include "SavePathCheck.h"
#include "TavrinCaptureDlg.h"
#include "Utf16.h"

namespace app {

namespace {

// Screenshot names run from _0000 to _9998.
constexpr int kScreenShotNames = 9999;
// Further names tried when a time-stamped name is taken too: <stamp>_1 ... <stamp>_99.
constexpr int kStampSuffixes = 100;

struct SaveFilter {
    int32_t streamType;
    const char16_t* filter;
};

constexpr SaveFilter kSaveFilters[] = {
    {STREAM_DV, u"DV(*.dv)|*.dv|All Files(*.*)|*.*||"},
    {STREAM_MPEG2TS, u"MPEG-2TS(*.m2t)|*.m2t|All Files(*.*)|*.*||"},
    {STREAM_MJPEG, u"MotionJPEG MOV(*.mov)|*.mov|All Files(*.*)|*.*||"},
};
constexpr const char16_t* kAnyFileFilter = u"All Files(*.*)|*.*||";

std::u16string saveFilter(int32_t streamType) {
    for (const SaveFilter& entry : kSaveFilters)
        if (entry.streamType == streamType) return entry.filter;
    return kAnyFileFilter;
}

// Whether anything (a file, a folder, even a dangling link) has that name: opening a recording
// there would follow the link or fail.
bool nameTaken(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(plat::toUtf8(path), error));
}

// Without an extension (none chosen, no stream detected yet) the name ends without a dot: the
// capture library then gives it the extension of the stream it records.
std::u16string joinPath(const std::string& dir, const std::string& name, const std::string& ext) {
    return plat::fromUtf8(dir + "/" + name + (ext.empty() ? "" : "." + ext));
}

std::string folderOf(const std::u16string& path) {
    return std::filesystem::path(plat::toUtf8(path)).parent_path().string();
}

}  // namespace

void TavrinCaptureDlg::ShowFileName() {
    m_FileNameText = joinPath(m_Settings.saveDir, m_Settings.saveName, m_szSaveExt);
    m_View.setFieldText(Field::FileName, m_FileNameText);
}

int TavrinCaptureDlg::UpdateFileExtension() {
    if (m_nStreamType == STREAM_DV)
        m_szSaveExt = "dv";
    else if (m_nStreamType == STREAM_MPEG2TS)
        m_szSaveExt = "m2t";
    else
        return 0;
    ShowFileName();
    return 1;
}

std::u16string TavrinCaptureDlg::FreeStampedPath() const {
    const plat::LocalTime t = m_Clock->localTime(m_Clock->wallSeconds());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string stamped = m_Settings.saveName + stamp;
    // Two recordings in the same second get the same stamp: the second takes a suffix rather than
    // replacing the first.
    for (int suffix = 0; suffix < kStampSuffixes; ++suffix) {
        const std::string name = suffix == 0 ? stamped : stamped + "_" + std::to_string(suffix);
        std::u16string path = joinPath(m_Settings.saveDir, name, m_szSaveExt);
        if (!nameTaken(path)) return path;
    }
    return {};
}

void TavrinCaptureDlg::OnRecord() {
    std::u16string path = m_FileNameText;
    if (nameTaken(path)) path = FreeStampedPath();

    // A path that cannot be made is not handed on; the library's refusal could not say why.
    SaveProblem problem = path.empty() ? SaveProblem::None : savePathProblem(path);
    const bool started =
        !path.empty() && problem == SaveProblem::None &&
        callBound(capture().CaptureSaveStart, 0, path.c_str(), static_cast<const char16_t*>(nullptr),
                  static_cast<const char16_t*>(nullptr), 0) == 1;
    if (started) {
        // The last recording started: a refused one keeps the one before.
        m_Settings.savedFileFullPath = plat::toUtf8(path);
        for (Control control :
             {Control::Record, Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
            m_View.setEnabled(control, false);
        m_bRecording = true;
        m_View.showRecordingIndicator(true);
        if (m_View.isLatched(LatchButton::Stop)) m_View.setLatched(LatchButton::Stop, false);
        SaveSettings();
        return;
    }
    // Refused by the library: the folder may have gone or changed since it was looked at.
    if (problem == SaveProblem::None && !path.empty()) problem = savePathProblem(path);
    ShowSaveProblem(problem, folderOf(path));
    if (m_View.isLatched(LatchButton::Record)) m_View.setLatched(LatchButton::Record, false);
    UseDefaultSaveFolder();
    OnChangeFileName();
}

void TavrinCaptureDlg::UseDefaultSaveFolder() {
    ensureFolder(m_Folders.saveDir);
    m_Settings.saveDir = m_Folders.saveDir;
    // The field shows what the settings keep, also when the Change dialog that follows is cancelled.
    ShowFileName();
}

void TavrinCaptureDlg::OnStop() {
    if (m_View.isLatched(LatchButton::Record)) {
        m_View.setEnabled(Control::Record, true);
        m_View.setLatched(LatchButton::Record, false);
    }
    if (callBound(capture().CaptureSaveEnd, 0) == 1) m_Settings.endStatus = 0;
    SetInputControlsEnabled(true);
}

void TavrinCaptureDlg::OnChangeFileName() {
    const std::u16string ext = plat::fromUtf8(m_szSaveExt);
    const std::optional<std::u16string> chosen = m_View.chooseSaveFile(
        saveFilter(m_nStreamType), ext, joinPath(m_Settings.saveDir, m_Settings.saveName, m_szSaveExt));
    if (!chosen || chosen->empty()) return;
    if (savePathProblem(*chosen) == SaveProblem::NameTooLong) {
        ShowMessage(IDS_NAME_TOO_LONG, IDS_ERROR, BoxIcon::Error);
        return;
    }

    const std::string path = plat::toUtf8(*chosen);
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    m_Settings.saveName = file.substr(0, dot);
    m_Settings.saveDir = slash == std::string::npos ? path : path.substr(0, slash);
    m_szSaveExt = dot == std::string::npos ? std::string() : file.substr(dot + 1, 255);
    ShowFileName();
}

void TavrinCaptureDlg::OnScreenShot() {
    const std::u16string& base = m_FileNameText;
    for (int n = 0; n < kScreenShotNames; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "_%04d", n);
        const std::u16string name = base + plat::fromUtf8(number) + u".bmp";
        // A name asked for earlier has no file until the decoder renders its next frame.
        if (nameTaken(name) || m_RequestedScreenShots.count(name)) continue;
        // The decoder writes the file later, at its next frame, and cannot say that it failed: what
        // the file system tells now is said at the click.
        if (const SaveProblem problem = savePathProblem(name); problem != SaveProblem::None) {
            ShowSaveProblem(problem, folderOf(name));
            return;
        }
        // A refused request (no picture shown yet) writes no file: its name stays free.
        if (callBound(decoder().DecoderScreenShot, 0, name.c_str()) == 1)
            m_RequestedScreenShots.insert(name);
        else
            ShowMessage(IDS_NO_PICTURE_YET, IDS_ERROR, BoxIcon::Warning);
        return;
    }
}

void TavrinCaptureDlg::OnOpenFolder() {
    std::error_code error;
    if (!std::filesystem::is_directory(m_Settings.saveDir, error)) {
        ShowMessage(IDS_NO_FOLDER, IDS_ERROR, BoxIcon::Error);
        return;
    }
    if (!m_View.openFolder(plat::fromUtf8(m_Settings.saveDir)))
        ShowMessage(IDS_FOLDER_NOT_OPENED, IDS_ERROR, BoxIcon::Warning, m_Settings.saveDir);
}

}  // namespace app
