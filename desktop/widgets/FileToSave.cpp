/*
 * Runs the gateway's save dialog, gives an extensionless name the chosen filter's extension, and
 * asks once before an existing file is replaced.
 */
#include "widgets/FileToSave.h"

#include "FileSystem.h"
#include "URWUtils.h"
#include "widgets/QtGateway.h"

bool ChooseFileToSave(TFileDialogRequest request, const TFilterExtension& extensionOf, TFileToSave& file)
{
    request.Kind = fdSave;
    // The question below is the only one: the dialog would ask for the name as typed.
    request.OverwritePrompt = false;
    TFileDialogResult result;
    if (!Gateway().FileDialog(request, result) || result.Files.empty() || result.Files.front().empty())
        return false;
    file.FilterIndex = result.FilterIndex;
    file.Path = result.Files.front();
    // Stripping the extension changes nothing only when there is none: "notes" gets
    // extensionOf(index) appended, "notes.txt" is kept.
    if (extensionOf && TPathFileExt::ChangeFileExt(file.Path, "") == file.Path)
        file.Path += extensionOf(result.FilterIndex);
    TFileSystem& files = FileSystem();
    // A folder of that name is not a file to replace, so it gets no question.
    if (files.Exists(file.Path) && !files.FolderExists(file.Path))
        return MessageDlg(FileNameOfPath(file.Path) + TQtGateway::kReplaceQuestion, mtWarning, mbYesNo) ==
               mrYes;
    return true;
}
