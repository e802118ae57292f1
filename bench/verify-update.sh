#!/usr/bin/env bash
# Times the offline update verification on a 100 MB signed archive against what the same work costs
# with standard tools: sha256sum of the archive plus bsdtar unpacking it. Medians of several runs,
# interleaved so that both see the same machine.
#
#   bench/verify-update.sh [BUILD_DIR] [RUNS]     (default: build, 7)
#
# Needs the verifyupdate and signbundle programs in BUILD_DIR, and openssl, bsdtar and sha256sum.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
verify="$build/verifyupdate"
sign="$build/signbundle"
for tool in "$verify" "$sign"; do
  [ -x "$tool" ] || { echo "missing $tool: build the verifyupdate and signbundle targets" >&2; exit 2; }
done
for tool in openssl bsdtar sha256sum; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

config="$build/generated/PelloroCore/ProductConfig.h"
value() { sed -n "s/.*$1 = \"\\(.*\\)\";/\\1/p" "$config"; }
team=$(value team)
host=$(value downloadHost)
identifier=$(value bundleIdentifier)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A throw-away root and a code-signing leaf of the build's team under it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 2 \
  -subj "/CN=Bench Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr \
  -subj "/CN=Bench Signer/OU=$team" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > leaf.ext
openssl x509 -req -in leaf.csr -CA root.pem -CAkey root.key -CAcreateserial -out leaf.pem -days 2 \
  -extfile leaf.ext 2>/dev/null

# 100 MB of app: an executable and resources that don't compress, as a real bundle's mostly don't.
app=Pelloro.app
mkdir -p "$app/Contents/MacOS" "$app/Contents/Resources"
printf '{"identifier": "%s", "version": "1.5", "build": "58"}\n' "$identifier" > "$app/Contents/Info.json"
head -c $((20 * 1024 * 1024)) /dev/urandom > "$app/Contents/MacOS/Pelloro"
chmod 755 "$app/Contents/MacOS/Pelloro"
for i in $(seq 1 80); do head -c $((1024 * 1024)) /dev/urandom > "$app/Contents/Resources/part-$i.bin"; done
"$OLDPWD/$sign" --key leaf.key --cert leaf.pem "$app" >/dev/null
bsdtar --format zip -cf update.zip "$app"
size=$(stat -c %s update.zip)
sha=$(sha256sum update.zip | cut -d' ' -f1)
cat > latest.json <<JSON
{"version": "1.5", "build": 58, "minimumSystemVersion": "1.0",
 "zip": {"url": "https://$host/mac/Pelloro.zip", "size": $size, "sha256": "$sha"},
 "dmg": {"url": "https://$host/mac/Pelloro.dmg", "size": 1000, "sha256": "$sha"}}
JSON

line=$("$OLDPWD/$verify" --root root.pem --build 57 --os 99.0.0 --verify-update update.zip latest.json)
echo "$line"
case "$line" in "✓"*) ;; *) echo "the archive was refused; nothing to time" >&2; exit 1 ;; esac

now() { date +%s%N; }
ours=()
tools=()
for i in $(seq 1 "$runs"); do
  start=$(now)
  "$OLDPWD/$verify" --root root.pem --build 57 --os 99.0.0 --verify-update update.zip latest.json >/dev/null
  ours+=($(( $(now) - start )))
  start=$(now)
  sha256sum update.zip >/dev/null
  mkdir out && bsdtar -xf update.zip -C out && rm -rf out
  tools+=($(( $(now) - start )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_tools=$(median "${tools[@]}")
awk -v o="$m_ours" -v t="$m_tools" -v s="$size" 'BEGIN {
  printf "archive %.1f MB\n--verify-update        median %.3f s\nsha256sum + bsdtar -x  median %.3f s\nratio %.2f\n",
         s / 1e6, o / 1e9, t / 1e9, o / t }'
