#pragma once

// The system's checks of a file operation, asked without making it: what
// an open for writing, a create, or a change of the names of a folder
// would give, each in the order the system checks.  Each takes a
// descriptor (O_PATH will do) and the rights of the calling thread.

#include <cstdint>

namespace cnfconv::platform {

// The error the system's check of `mode` (R_OK, W_OK) on the very file
// `fd` stands for gives, or 0: as an open checks it, but for the things
// only an open looks at.
int access_error(int fd, int mode);

enum class ReadOnly : std::uint8_t { kNo, kMount, kFileSystem };

// Whether the file's mount, or its whole file system, is read-only: the
// system checks the two at different points of an open for writing.
ReadOnly read_only(int fd);

// The file's attributes that the system reports (STATX_ATTR_IMMUTABLE,
// STATX_ATTR_APPEND).
std::uint64_t attributes(int fd);

// What an open for writing of the existing file `fd` stands for gives: a
// read-only file system, an immutable file, the permissions, an
// append-only file, a read-only mount.
int write_refusal(int fd);

// What making a new file in the folder `parent` gives: the folder must be
// searched, its mount writable, and the folder writable.
int create_refusal(int parent);

// What making, taking away or renaming a name in the folder gives: as for
// a create, and an immutable or append-only folder refuses (EPERM).
int names_refusal(int folder);

// What taking the name away gives, beside names_refusal() of its folder:
// in a sticky folder only the file's owner, the folder's owner and root
// may, and an immutable or append-only file stays.  `file`: the name
// itself, not where a link leads.
int unlink_refusal(int folder, int file);

}  // namespace cnfconv::platform
