// Recorded pictures: where a suite keeps them, how a picture is held against its record, and record mode.
// In record mode (KF_RECORD_REFERENCES set) a suite writes its pictures into the build tree and reports
// itself skipped, so a stray variable can never turn a comparison into a pass; scripts/accept-records.sh
// copies what was written into the source tree and says how far each record moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

bool Recording();

// RGBA8 pictures of one size, compared pixel by pixel on the largest channel difference.
struct PictureDifference {
    int differing = 0; // pixels that differ at all
    int beyond = 0;    // pixels more than one step apart
    int largest = 0;   // in steps of 1/255
};
PictureDifference ComparePictures(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// One suite's records: `kept` is the folder in the source tree, `fresh` the one in the build tree where
// record mode writes and where a picture that fails its comparison is left to look at.
class RecordFolder {
public:
    RecordFolder(std::string kept, std::string fresh);

    std::string KeptPath(const std::string& name) const { return kept_ + "/" + name; }
    // The records kept in `folder` inside this one.
    RecordFolder Within(const std::string& folder) const {
        return {kept_ + "/" + folder, fresh_ + "/" + folder};
    }
    // Creates the build tree's folder on first use.
    std::string FreshPath(const std::string& name) const;

    // A picture (GL row order) held against its record, at most `outliers` pixels more than one step
    // apart; in record mode written as the new record instead. Adds a failure and returns false when it
    // does not match or cannot be read or written.
    bool Check(const std::string& name, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
               int outliers) const;

private:
    std::string kept_, fresh_;
};

} // namespace kftest

#ifdef KF_RECORDS_KEPT
namespace kftest {
// The records of the suite being built, placed by kf_use_records in its CMakeLists.txt.
inline RecordFolder SuiteRecords() {
    return RecordFolder(KF_RECORDS_KEPT, KF_RECORDS_FRESH);
}
} // namespace kftest
#endif
