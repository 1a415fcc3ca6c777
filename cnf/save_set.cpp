#include "cnf/save_set.h"

#include "cnf/fingerprint.h"

namespace {

cnf_save_set* active_set = nullptr;
std::vector<std::string>* dir_probe = nullptr;

// Replaces the files. (Interim: one after the other.)
bool replace_files(const std::vector<cnf_save_set::deferred_file>& files) {
    for (const cnf_save_set::deferred_file& f : files) {
        cnf_image image;
        image.reserve(f.bytes.size());
        for (uint8_t b : f.bytes) image.u8(b);
        if (!cnf_save_file(f.dir, f.file_name.c_str(), f.backup_name.c_str(), image, f.line)) return false;
    }
    return true;
}

}  // namespace

cnf_save_set::cnf_save_set() { active_set = this; }

cnf_save_set::~cnf_save_set() {
    if (active_set == this) active_set = nullptr;
}

cnf_save_set* active_save_set() { return active_set; }

void cnf_save_set::add_file(deferred_file file) {
    for (deferred_file& f : files_)
        if (f.dir + f.file_name == file.dir + file.file_name) {
            f = std::move(file);  // the later image of one file wins, as a second save would
            return;
        }
    files_.push_back(std::move(file));
}

void cnf_save_set::add_work(deferred_work work) { work_.push_back(std::move(work)); }

std::vector<std::string> cnf_save_set::paths() const {
    std::vector<std::string> out;
    for (const deferred_file& f : files_) out.push_back(f.dir + f.file_name);
    return out;
}

std::vector<std::string> cnf_save_set::changed_on_disk() const {
    std::vector<std::string> changed;
    for (const deferred_file& f : files_) {
        const std::string path = f.dir + f.file_name;
        file_fingerprint before;
        if (!noted_fingerprint(path, &before)) continue;
        if (!(fingerprint_file(path) == before)) changed.push_back(path);
    }
    return changed;
}

std::vector<std::string> cnf_save_set::dirs_to_make() const {
    std::vector<std::string> dirs;
    dir_probe = &dirs;
    for (const deferred_work& w : work_)
        if (w.makes_dirs) w.run();
    dir_probe = nullptr;
    return dirs;
}

bool cnf_probe_dir(const std::string& dir) {
    if (!dir_probe) return false;
    dir_probe->push_back(dir);
    return true;
}

void cnf_after_save(bool makes_dirs, std::function<void()> work) {
    if (active_set)
        active_set->add_work({makes_dirs, std::move(work)});
    else
        work();
}

bool cnf_save_set::commit() {
    active_set = nullptr;
    std::vector<deferred_file> files = std::move(files_);
    std::vector<deferred_work> work = std::move(work_);
    files_.clear();
    work_.clear();
    if (!replace_files(files)) return false;
    for (const deferred_file& f : files) note_fingerprint(f.dir + f.file_name, fingerprint_bytes(f.bytes.data(), f.bytes.size()));
    for (deferred_work& w : work) w.run();
    return true;
}

std::string cnf_recover_journal() { return std::string(); }
