// Texts for failed file operations of the plug-in's own files; see the
// header. The reasons are the export's long-standing words.
#include "plugin/UFileErrors.h"

#include <cerrno>

#include "platform/os/DurableFiles.h"

String FileErrorReason(int AError) {
  switch (AError) {
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "磁盘配额已用完";
    case EROFS: return "文件系统是只读的";
    case EACCES:
    case EPERM: return "没有写入或读取的权限";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EISDIR: return "这是一个文件夹，不是文件";
    case EEXIST: return "同名的文件或文件夹已经存在";
    case ENAMETOOLONG: return "文件名太长";
    case EIO: return "磁盘读写出错";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EBUSY: return "文件正被占用";
    default: return "系统错误" + IntToStr(AError) + "（" + SysErrorMessage(AError) + "）";
  }
}

// The cases are grouped by remedy, so codes with distinct reasons can share advice; EBUSY and
// ENAMETOOLONG, for example, have their own reason but take the default here.
String FileErrorAdvice(int AError) {
  switch (AError) {
    case ENOSPC:
    case EDQUOT: return "请清理磁盘空间后再试。";
    case EROFS: return "请让管理员把该文件夹所在的磁盘改为可写后再试。";
    case EACCES:
    case EPERM: return "请让管理员给该文件夹读写权限后再试。";
    case EISDIR:
    case EEXIST: return "请移走或改名占用该名称的文件夹后再试。";
    case ENOENT:
    case ENOTDIR: return "请检查该文件夹是否存在后再试。";
    case EIO: return "请检查磁盘后再试。";
    default: return "请检查该文件夹后再试。";
  }
}

int FileErrorCode(const std::exception& AError) {
  // The pointer form of the cast gives null for another exception type instead of throwing, so
  // such failures end up as 0.
  if (auto* f = dynamic_cast<const EFileOperationError*>(&AError)) return f->ErrorCode();
  return 0;
}

String FileFailureText(const String& AWhat, const String& AFile, const String& AFailed, int AError) {
  return AWhat + "“" + AFile + "”" + AFailed + "：" + FileErrorReason(AError) + "。" + FileErrorAdvice(AError);
}

String FileFailureText(const String& AWhat, const String& AFile, const String& AFailed,
                       const std::exception& AError) {
  // A code of 0 skips this branch, so a file error that carries no errno is also told by its own
  // message.
  if (int e = FileErrorCode(AError)) return FileFailureText(AWhat, AFile, AFailed, e);
  String why = dynamic_cast<const Exception*>(&AError) ? static_cast<const Exception&>(AError).Message()
                                                        : String(AError.what());
  // The end mark is added only when the message lacks one, so "读取失败" and "读取失败。" both end in a
  // single "。".
  return AWhat + "“" + AFile + "”" + AFailed + "：" + why + (why.ends_with("。") ? "" : "。");
}
