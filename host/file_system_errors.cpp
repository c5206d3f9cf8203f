#include "host/file_system_errors.h"

#include <cerrno>

namespace lorvex {

HostError HostErrorOf(int systemError) {
  switch (systemError) {
    case 0:
      return HostError::None;
    case ENOENT:
      return HostError::NotFound;
    case ENOTDIR:
      return HostError::FolderMissing;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:  // a symbolic link, which is never followed
    case ENXIO:  // a FIFO without a reader, a device without its driver
    case ENODEV:
      return HostError::AccessDenied;
    case EWOULDBLOCK:  // the same number as EAGAIN here
    case ETXTBSY:
      return HostError::Locked;
    case ENOSPC:
    case EDQUOT:
      return HostError::DiskFull;
    case EMFILE:
    case ENFILE:
      return HostError::TooManyFiles;
    case EEXIST:
      return HostError::Exists;
    case EXDEV:  // a rename between two file systems
      return HostError::CrossDevice;
    case ENOLCK:
      return HostError::LocksRefused;
    default:
      return HostError::IoError;
  }
}

}  // namespace lorvex
