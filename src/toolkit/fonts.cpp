/*
 * Keeps one process-wide registry of faces opened with FreeType and picks a face by family list,
 * style or code point. The free functions at the end forward to the single Registry, whose mutex
 * covers the face list, the glyph cache and the FreeType calls. Add fills the list; the queries
 * walk it in registration order, which therefore settles ties.
 */
#include "toolkit/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <ranges>
#include <unordered_map>

namespace corvane::toolkit {
namespace {

struct LoadedFace {
  std::shared_ptr<const FontFace> info;
  FT_Face face = nullptr;
  std::unordered_map<char32_t, bool> hasGlyph;
};

// Every registered face stays open for the life of the process: coverage questions come every
// time a text shows a character the glyph atlas has not baked yet.
class Registry {
 public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }

  std::expected<std::vector<std::string>, std::string> Add(std::string bytes) {
    std::lock_guard lock(mu);
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
      return std::unexpected("cannot start FreeType");
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    // One face is assumed until the first opens and reports the real number. For a collection of 3
    // the bound then rises and the loop goes on to index 2.
    FT_Long count = 1;
    std::vector<LoadedFace> added;
    std::vector<std::string> families;
    for (FT_Long index = 0; index < count; ++index) {
      FT_Face face = nullptr;
      // FreeType reads this memory in place without copying it, so the bytes must outlive the
      // face; each FontFace holds a share of them.
      if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(shared->data()),
                             static_cast<FT_Long>(shared->size()), index, &face) != 0) {
        // A file registers whole or not at all: the faces opened before the failure are closed,
        // and `faces` has not been touched yet.
        for (auto& f : added) {
          FT_Done_Face(f.face);
        }
        return std::unexpected("not a font file this program can read");
      }
      count = face->num_faces;
      // The id is the slot the face will take in `faces`: with 5 registered and 2 added so far,
      // the next gets 7. byId indexes with it, so faces must never be removed or reordered.
      added.push_back(describe(face, shared, static_cast<int>(index),
                               static_cast<int>(faces.size() + added.size())));
      families.push_back(added.back().info->Family);
    }
    for (auto& f : added) {
      faces.push_back(std::move(f));
    }
    return families;
  }

  std::vector<FontFace> List() {
    std::lock_guard lock(mu);
    std::vector<FontFace> out;
    for (const auto& f : faces) {
      out.push_back(*f.info);
    }
    return out;
  }

  std::shared_ptr<const FontFace> Match(std::string_view families, bool bold, bool italic) {
    std::lock_guard lock(mu);
    if (families.empty()) {
      families = "sans-serif";
    }
    // Names are tried left to right, and a later one counts only if the earlier ones gave no face.
    // Spaces around a name are dropped, so "A, monospace" tries "A" and then "monospace".
    for (auto part : std::views::split(families, ',')) {
      std::string_view name = trim(std::string_view(part.begin(), part.end()));
      if (auto found = matchFamily(name, bold, italic)) {
        return found;
      }
    }
    return nullptr;
  }

  std::shared_ptr<const FontFace> WithGlyph(const FontFace& preferred, char32_t c) {
    std::lock_guard lock(mu);
    // The face is looked up by id because the cache and the FreeType handle live in the registry's
    // entry, not in the caller's FontFace.
    if (LoadedFace* p = byId(preferred.Id); p != nullptr && has(*p, c)) {
      return p->info;
    }
    for (auto& f : faces) {
      if (has(f, c)) {
        return f.info;
      }
    }
    return nullptr;
  }

 private:
  LoadedFace describe(FT_Face face, std::shared_ptr<const std::string> bytes, int index, int id) {
    auto info = std::make_shared<FontFace>();
    info->Id = id;
    info->Family = face->family_name != nullptr ? face->family_name : "";
    info->Bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    info->Italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info->FixedWidth = FT_IS_FIXED_WIDTH(face);
    if (face->units_per_EM > 0) {
      // FreeType's descender is normally negative, so subtracting adds it: 1900 and -500 over 2000
      // units give 1.2. A face without an em size keeps the default of 1.
      info->RealDimPerEm = static_cast<float>(face->ascender - face->descender) /
                           static_cast<float>(face->units_per_EM);
    }
    info->Bytes = std::move(bytes);
    info->IndexInFile = index;
    return {std::move(info), face, {}};
  }

  std::shared_ptr<const FontFace> matchFamily(std::string_view name, bool bold, bool italic) {
    auto inFamily = [&](const LoadedFace& f) {
      if (name == "sans-serif") {
        return !f.info->FixedWidth;
      }
      if (name == "monospace") {
        return f.info->FixedWidth;
      }
      return f.info->Family == name;
    };
    // An exact style match returns at once, while the first regular face is kept as the fallback.
    // A family with neither gives null, and Match moves on to the next name.
    const LoadedFace* regular = nullptr;
    for (const auto& f : faces) {
      if (!inFamily(f)) {
        continue;
      }
      if (f.info->Bold == bold && f.info->Italic == italic) {
        return f.info;
      }
      if (regular == nullptr && !f.info->Bold && !f.info->Italic) {
        regular = &f;
      }
    }
    return regular != nullptr ? regular->info : nullptr;
  }

  LoadedFace* byId(int id) {
    return id >= 0 && id < static_cast<int>(faces.size()) ? &faces[id] : nullptr;
  }

  static bool has(LoadedFace& f, char32_t c) {
    // Both answers are cached, so FreeType is asked once per face and character. Glyph index 0
    // means the face has no glyph for it.
    auto [it, inserted] = f.hasGlyph.try_emplace(c, false);
    if (inserted) {
      it->second = FT_Get_Char_Index(f.face, c) != 0;
    }
    return it->second;
  }

  static std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
      s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
      s.remove_suffix(1);
    }
    return s;
  }

  std::mutex mu;
  FT_Library library = nullptr;
  std::vector<LoadedFace> faces;
};

}  // namespace

std::expected<std::vector<std::string>, std::string> RegisterFont(std::string bytes) {
  return Registry::Instance().Add(std::move(bytes));
}

std::vector<FontFace> RegisteredFaces() {
  return Registry::Instance().List();
}

std::shared_ptr<const FontFace> MatchFace(std::string_view families, bool bold, bool italic) {
  return Registry::Instance().Match(families, bold, italic);
}

std::shared_ptr<const FontFace> FaceWithGlyph(const FontFace& preferred, char32_t codepoint) {
  return Registry::Instance().WithGlyph(preferred, codepoint);
}

}  // namespace corvane::toolkit
