#include "platform/linux/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace cnfconv::platform {
namespace {

struct ErrnoCase {
  int error_number;
  FileOperation operation;
  FailureCode failure;
};

TEST(ErrorCodes, ErrorNumbersToFailureCodes) {
  const ErrnoCase cases[] = {
      {ENOENT, FileOperation::kOpen, 2},      {ENOENT, FileOperation::kCreate, 3},
      {ENOTDIR, FileOperation::kOpen, 3},     {ENAMETOOLONG, FileOperation::kCreate, 3},
      {ELOOP, FileOperation::kOpen, 3},       {EMFILE, FileOperation::kOpen, 4},
      {ENFILE, FileOperation::kCreate, 4},    {EACCES, FileOperation::kOpen, 5},
      {EPERM, FileOperation::kCreate, 5},     {EISDIR, FileOperation::kCreate, 5},
      {ETXTBSY, FileOperation::kCreate, 5},   {EROFS, FileOperation::kCreate, 150},
      {ENXIO, FileOperation::kOpen, 152},     {ENODEV, FileOperation::kRead, 152},
      {ENOMEDIUM, FileOperation::kOpen, 152}, {EIO, FileOperation::kRead, 161},
      {EIO, FileOperation::kWrite, 160},      {EIO, FileOperation::kOpen, 162},
      {EIO, FileOperation::kCreate, 162},     {EINVAL, FileOperation::kRead, 162},
      {EBADF, FileOperation::kWrite, 162},    {ENOSPC, FileOperation::kCreate, 162},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(failure_code_for(c.error_number, c.operation), c.failure)
        << "errno " << c.error_number << " operation " << static_cast<int>(c.operation);
  }
}

TEST(ErrorCodes, AFullMediumMakesAWriteShort) {
  for (const int e : {ENOSPC, EDQUOT, EFBIG}) {
    EXPECT_TRUE(means_medium_full(e)) << e;
  }
  EXPECT_FALSE(means_medium_full(EIO));
}

}  // namespace
}  // namespace cnfconv::platform
