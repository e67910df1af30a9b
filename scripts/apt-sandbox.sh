# Sourced by the scripts that call apt-get. apt drops to its _apt user to
# fetch and to check signatures; where /dev/null is not writable by that
# user (some containers make it 0644), apt-key's `command -v gpgv >/dev/null`
# fails and every index is refused as unsigned. Then, and only as root,
# apt's work stays with root: the signatures are still checked.
APT_SANDBOX=()
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1 &&
   ! setpriv --reuid=_apt --regid=nogroup --clear-groups sh -c ': >/dev/null' 2>/dev/null; then
  APT_SANDBOX=(-o APT::Sandbox::User=root)
fi
