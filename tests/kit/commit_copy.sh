# Sourced by the release tests. commit_copy DIR: makes DIR a git repository whose one commit
# holds the files of this work tree as they are now, edits and new files included, committed
# at the time of its HEAD. scripts/release.sh builds a commit, so the tests give it one of
# what is being tested. Two copies made at once are the same commit, byte for byte.
commit_copy() {
    local dir=$1 epoch
    epoch=$(git log -1 --format=%ct) || return 1
    mkdir -p "$dir" || return 1
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$dir" || return 1
    git -C "$dir" init -q &&
    git -C "$dir" add -A &&
    GIT_AUTHOR_DATE="@$epoch +0000" GIT_COMMITTER_DATE="@$epoch +0000" \
        git -C "$dir" -c user.name="Kit Test" -c user.email=kit-test@localhost.invalid \
        commit -q -m "the sources under test"
}
