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
#   ### Packaging                 a group of the entry's items, under the
#   - ...                         line "  Packaging:"
#   ## 1.0.0 (2026-12-11)         a release: distribution unstable, dated
#   - ...                         that day at 00:00 UTC
#
# Each version becomes one entry, its items rewrapped to 78 columns with
# Markdown code and strong marks taken out (news-to-changelog.awk). The newest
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
exec awk -v package="$2" -v version="$3" -v maintainer="$4" -v epoch="$5" \
  -f "$(dirname "$0")/news-to-changelog.awk" "$1"
