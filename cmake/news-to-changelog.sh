#!/bin/sh
# Writes the Debian changelog of the package, made from NEWS.md, to standard
# output:
#   news-to-changelog.sh NEWS.md PACKAGE VERSION MAINTAINER EPOCH
#
# NEWS.md, as this reads it:
#
#   # News                        anything before the first "## " heading
#   intro text                    is left out
#   ## 1.1.0 (coming)             the version in the making: distribution
#                                 UNRELEASED, dated EPOCH (seconds, UTC)
#   - A change, in Markdown,      "- " or "* " starts an item; indented
#     wrapped over lines.         lines go on with it; a blank line ends it;
#     - a detail                  an indented bullet is an item within it
#   ## 1.0.0 (2026-12-11)         a release: distribution unstable, dated
#   - ...                         that day at 00:00 UTC
#
# Each version becomes one entry, its items rewrapped to 78 columns with the
# Markdown code marks (`) and strong marks (**) taken out. The newest
# heading must name VERSION, and every "## " heading must have one of the
# two forms: anything else is an error, so that a slip in NEWS.md stops the
# build instead of making a changelog dpkg cannot read.
set -eu
if [ $# -ne 5 ]; then
  echo "usage: $0 NEWS.md PACKAGE VERSION MAINTAINER EPOCH" >&2
  exit 2
fi
case $4 in
  ?*' <'?*@?*'>') ;;
  *) echo "$0: the maintainer is \"Name <address>\", not \"$4\"" >&2; exit 2 ;;
esac
exec awk -v package="$2" -v version="$3" -v maintainer="$4" -v epoch="$5" '
function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
function daysFromCivil(y, m, d,    era, yoe, doy, doe) {
  y -= (m <= 2)
  era = int(y / 400)
  yoe = y - era * 400
  doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
  doe = yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy
  return era * 146097 + doe - 719468
}

# "Sat, 12 Dec 2026 17:05:09 +0000" for a time in seconds since 1970, UTC.
function rfc2822(seconds,    days, rest, z, era, doe, yoe, doy, mp, d, m, y) {
  days = int(seconds / 86400)
  rest = seconds - days * 86400
  z = days + 719468
  era = int(z / 146097)
  doe = z - era * 146097
  yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
  doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
  mp = int((5 * doy + 2) / 153)
  d = doy - int((153 * mp + 2) / 5) + 1
  m = mp < 10 ? mp + 3 : mp - 9
  y = yoe + era * 400 + (m <= 2)
  return sprintf("%s, %02d %s %04d %02d:%02d:%02d +0000",
                 substr("ThuFriSatSunMonTueWed", (days % 7) * 3 + 1, 3), d,
                 substr("JanFebMarAprMayJunJulAugSepOctNovDec", (m - 1) * 3 + 1, 3), y,
                 int(rest / 3600), int(rest % 3600 / 60), rest % 60)
}

# The words of the item in hand, wrapped after "first" and then "next".
function flushItem(    count, words, i, line, width) {
  if (item == "") return
  gsub(/`/, "", item)
  gsub(/\*\*/, "", item)
  count = split(item, words, /[ \t]+/)
  width = 78
  line = itemFirst
  for (i = 1; i <= count; i++) {
    if (words[i] == "") continue
    if (line != itemFirst && line != itemNext && length(line) + 1 + length(words[i]) > width) {
      print line
      line = itemNext
    }
    line = line ((line == itemFirst || line == itemNext) ? "" : " ") words[i]
  }
  print line
  item = ""
}

function closeEntry() {
  if (!inEntry) return
  flushItem()
  if (!items) print "  * No changes noted."
  print ""
  print " -- " maintainer "  " entryDate
  inEntry = 0
}

/^## / {
  closeEntry()
  if (!match($0, /^## [0-9][0-9.]*[0-9] \((coming|[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\)[ \t]*$/))
    fail("a version heading is \"## X.Y.Z (YYYY-MM-DD)\" or \"## X.Y.Z (coming)\": " $0)
  entryVersion = $2
  when = substr($3, 2, length($3) - 2)
  if (!seen && entryVersion != version)
    fail("the newest version is " entryVersion ", the project is " version)
  if (seen && when == "coming")
    fail("only the newest version can be coming: " $0)
  if (when == "coming") {
    if (epoch !~ /^[0-9]+$/) fail("no time for the coming version: " epoch)
    distribution = "UNRELEASED"
    entryDate = rfc2822(epoch + 0)
  } else {
    distribution = "unstable"
    entryDate = rfc2822(daysFromCivil(substr(when, 1, 4) + 0, substr(when, 6, 2) + 0,
                                      substr(when, 9, 2) + 0) * 86400)
  }
  if (seen) print ""
  print package " (" entryVersion ") " distribution "; urgency=medium"
  print ""
  seen = 1
  inEntry = 1
  items = 0
  next
}

!inEntry { next }

/^[ \t]*$/ { flushItem(); next }

/^[-*] / {
  flushItem()
  item = substr($0, 3)
  itemFirst = "  * "
  itemNext = "    "
  items++
  next
}

/^[ \t]+[-*] / {
  flushItem()
  item = $0
  sub(/^[ \t]+[-*] /, "", item)
  itemFirst = "    - "
  itemNext = "      "
  items++
  next
}

# A wrapped line goes on with its item; a paragraph outside a list becomes
# an item of its own.
{
  if (item == "") {
    itemFirst = "  * "
    itemNext = "    "
    items++
  }
  item = item " " $0
}

END {
  if (failed) exit 1
  if (!seen) fail("no version heading")
  closeEntry()
}
' "$1"
