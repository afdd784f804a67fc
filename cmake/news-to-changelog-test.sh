#!/bin/sh
# Tests news-to-changelog.sh:
#   news-to-changelog-test.sh SOURCE_DIR VERSION
# a NEWS.md with the lines people write (wrapped items, code marks, nested
# and overlong items, a paragraph) against the changelog it must give; the
# NEWS.md slips that must stop the build; and the project's own NEWS.md,
# whose changelog dpkg-parsechangelog (where installed) must read without
# a complaint, its items in lines of at most 80 columns.
set -eu
source_dir=$1
version=$2
tool="$source_dir/cmake/news-to-changelog.sh"
maintainer="the d88cut authors <d88cut@users.noreply.github.com>"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# 1797096912 is Sat, 12 Dec 2026 17:35:12 UTC.
cat >"$scratch/NEWS.md" <<'EOF'
# News

Text before the first version is left out.

## 2.0.0 (coming)

- `--list` prints what a cut would write; wrapped lines
  join their item, `code` loses its marks and `a phrase` is
  quoted.
* A **strong** item with a very long word:
  https://example.org/a/path/that/is/far/too/long/to/wrap/anywhere/on/a/line/of/eighty
- An item with details:
  - a nested one, also wrapped
    over two lines;
  - a second; with [brackets] and \backslashes\.

A paragraph outside a list,
over two lines.

### How it is `built`

- An item of a group.

## 1.1.0 (2024-02-29)

- Leap day.

## 1.0.0 (1999-12-31)
EOF
cat >"$scratch/want" <<'EOF'
d88cut (2.0.0) UNRELEASED; urgency=medium

  * --list prints what a cut would write; wrapped lines join their item, code
    loses its marks and "a phrase" is quoted.
  * A strong item with a very long word:
    https://example.org/a/path/that/is/far/too/long/to/wrap/anywhere/on/a/line/of/eighty
  * An item with details:
    - a nested one, also wrapped over two lines;
    - a second; with [brackets] and \backslashes\.
  * A paragraph outside a list, over two lines.

  How it is built:
  * An item of a group.

 -- the d88cut authors <d88cut@users.noreply.github.com>  Sat, 12 Dec 2026 17:35:12 +0000

d88cut (1.1.0) unstable; urgency=medium

  * Leap day.

 -- the d88cut authors <d88cut@users.noreply.github.com>  Thu, 29 Feb 2024 00:00:00 +0000

d88cut (1.0.0) unstable; urgency=medium

  * No changes noted.

 -- the d88cut authors <d88cut@users.noreply.github.com>  Fri, 31 Dec 1999 00:00:00 +0000
EOF
if sh "$tool" "$scratch/NEWS.md" d88cut 2.0.0 "$maintainer" 1797096912 >"$scratch/got"; then
  diff -u "$scratch/want" "$scratch/got" || fail "the changelog of the sample NEWS.md"
else
  fail "the sample NEWS.md was refused"
fi

# Each slip: the NEWS.md lines after "# News", the version the project has,
# and what the error must say.
slip() {  # NAME VERSION MESSAGE NEWS-LINES
  printf '# News\n\n%s\n' "$4" >"$scratch/slip.md"
  if sh "$tool" "$scratch/slip.md" d88cut "$2" "$maintainer" 1797096912 >/dev/null 2>"$scratch/err"; then
    fail "$1: accepted"
  elif ! grep -qF "$3" "$scratch/err"; then
    fail "$1: said $(cat "$scratch/err")"
  fi
}
slip "the newest version is not the project's" 1.2.0 "the newest version is 1.1.0, the project is 1.2.0" \
  "## 1.1.0 (coming)"
slip "a heading of neither form" 1.1.0 'a version heading is' "## 1.1.0 (soon)"
slip "a heading with no date" 1.1.0 'a version heading is' "## 1.1.0"
slip "a coming version below a release" 1.1.0 "only the newest version can be coming" \
  "## 1.1.0 (2026-01-01)
## 1.0.0 (coming)"
slip "no version at all" 1.1.0 "no version heading" "- an item"
if sh "$tool" "$scratch/NEWS.md" d88cut 2.0.0 "$maintainer" "" >/dev/null 2>&1; then
  fail "a coming version without a time: accepted"
fi
if sh "$tool" "$scratch/NEWS.md" d88cut 2.0.0 "d88cut authors" 1797096912 >/dev/null 2>&1; then
  fail "a maintainer without an address: accepted"
fi

# The project's NEWS.md, as it is and as it will be released: the coming
# version dated (the one line that makes a release, see NEWS.md), which
# the changelog must give as a release to unstable.
sed "1,/^## $version (coming)/s/^## $version (coming)/## $version (2026-12-13)/" "$source_dir/NEWS.md" \
  >"$scratch/released.md"
for news in "$source_dir/NEWS.md" "$scratch/released.md"; do
  if sh "$tool" "$news" d88cut "$version" "$maintainer" 1797096912 >"$scratch/changelog"; then
    long=$(awk '/^  / && length > 80' "$scratch/changelog")
    [ -z "$long" ] || fail "lines over 80 columns: $long"
    if command -v dpkg-parsechangelog >/dev/null; then
      dpkg-parsechangelog -l "$scratch/changelog" --all >/dev/null 2>"$scratch/err" ||
        fail "dpkg-parsechangelog: $(cat "$scratch/err")"
      [ ! -s "$scratch/err" ] || fail "dpkg-parsechangelog: $(cat "$scratch/err")"
    fi
  else
    fail "$news was refused"
  fi
done
head -n 1 "$scratch/changelog" | grep -qx "d88cut ($version) unstable; urgency=medium" ||
  fail "released, $version is not given to unstable: $(head -n 1 "$scratch/changelog")"
date=$(sed -n "s/^## $version (\([0-9-]*\))$/\1/p" "$scratch/released.md")
month=${date#*-}
month=${month%-*}
month=${month#0}  # not octal
month=$(echo JanFebMarAprMayJunJulAugSepOctNovDec | cut -c $((month * 3 - 2))-$((month * 3)))
grep -m 1 '^ -- ' "$scratch/changelog" | grep -q ", ${date##*-} $month ${date%%-*} 00:00:00 +0000$" ||
  fail "released, $version is not dated $date: $(grep -m 1 '^ -- ' "$scratch/changelog")"

[ "$failures" -eq 0 ] || exit 1
echo "news-to-changelog: all cases pass"
