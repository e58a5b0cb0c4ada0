// Writes C++ sources that compile files into the executable.
//
//   tolvi_embed table <dist-dir> <out.cpp> <qualified::function>
//     every file under <dist-dir>, Brotli-compressed, as an assets::AssetTable, keyed by its path
//     below the directory with one leading "/"; each script gets its SHA-256 hash entry.
//   tolvi_embed text <file> <out.cpp> <qualified::function>
//     one file as a std::string_view (the page bridge script).
//
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Written beside the target and renamed over it, so an interrupted build never leaves half a file.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

std::string compress(const std::string& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  return {reinterpret_cast<const char*>(out.data()), size};
}

std::string csp_sha256(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", base64);
}

// A C++ string literal of any bytes. Octal escapes always take three digits, so a digit after
// one is never read as part of it; lines are split to keep the compiler's lexer happy.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
      column += 1;
    } else {
      out += fmt::format("\\{:03o}", c);
      column += 4;
    }
    if (column >= 120) {
      out += "\"\n\"";
      column = 0;
    }
  }
  out += "\"";
  return out;
}

struct Name {
  std::string space;
  std::string function;
};

Name split_name(const std::string& qualified) {
  auto at = qualified.rfind("::");
  if (at == std::string::npos) throw std::runtime_error("expected a qualified function name: " + qualified);
  return {qualified.substr(0, at), qualified.substr(at + 2)};
}

// Appended rather than "/" + …: g++ 12 at -O3 warns wrongly (-Wrestrict) about the latter.
std::string key_of(const fs::path& root, const fs::path& file) {
  std::string key = "/";
  key += fs::relative(file, root).generic_string();
  return key;
}

bool is_script(const std::string& key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::string table_source(const fs::path& root, const Name& name) {
  if (!fs::is_directory(root)) throw std::runtime_error("not a directory: " + root.string());
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.emplace_back(key_of(root, entry.path()), entry.path());
  std::ranges::sort(files);
  if (std::ranges::find(files, std::string("/index.html"), &decltype(files)::value_type::first) == files.end())
    throw std::runtime_error("no index.html in " + root.string());

  std::ostringstream data, rows, hashes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string bytes = read_file(files[i].second);
    std::string stored = compress(bytes);
    data << fmt::format("constexpr char file_{}[] =\n{};\n", i, literal(stored));
    rows << fmt::format("    {{{}, {{file_{}, sizeof file_{} - 1}}, {}}},\n", literal(files[i].first), i, i,
                        bytes.size());
    if (is_script(files[i].first))
      hashes << fmt::format("{{assets::HashKind::script, {}}}, ", literal(csp_sha256(bytes)));
  }
  return fmt::format(
      "// Written by tools/embed from the front end's build; do not edit.\n"
      "#include \"platform/assets/assets.hpp\"\n\n"
      "namespace {{\n\n{}\n"
      "constexpr tolvi::assets::StoredFile files[] = {{\n{}}};\n\n"
      "}}  // namespace\n\n"
      "namespace {} {{\n\n"
      "tolvi::assets::AssetTable {}() {{\n"
      "  namespace assets = tolvi::assets;\n"
      "  return assets::AssetTable(files, {{{}}});\n"
      "}}\n\n"
      "}}\n",
      data.str(), rows.str(), name.space, name.function, hashes.str());
}

std::string text_source(const fs::path& file, const Name& name) {
  return fmt::format(
      "// Written by tools/embed from {}; do not edit.\n"
      "#include <string_view>\n\n"
      "namespace {} {{\n\n"
      "std::string_view {}() {{\n"
      "  static constexpr char text[] =\n{};\n"
      "  return {{text, sizeof text - 1}};\n"
      "}}\n\n"
      "}}\n",
      file.filename().string(), name.space, name.function, literal(read_file(file)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: tolvi_embed table|text <input> <out.cpp> <qualified::function>\n", stderr);
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    std::string mode = argv[1];
    Name name = split_name(argv[4]);
    if (mode == "table") {
      write_file(argv[3], table_source(argv[2], name));
    } else if (mode == "text") {
      write_file(argv[3], text_source(argv[2], name));
    } else {
      throw std::runtime_error("unknown mode " + mode);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvi_embed: %s\n", e.what());
    return 1;
  }
  return 0;
}
