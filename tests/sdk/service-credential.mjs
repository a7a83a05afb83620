// A credential for the official Node admin SDK that hands the field server the ID
// token of an administrator's account (one made by `quorvane-admin add-service`):
// it signs in once with the e-mail and password and then refreshes the token. The
// admin SDK asks again shortly before the token it has expires.
export function serviceCredential({ server, email, password }) {
    let refreshToken;
    const call = async (path, body, contentType) => {
        const response = await fetch(new URL(path, server), { method: 'POST', headers: { 'Content-Type': contentType }, body });
        const answer = await response.json();
        if (!response.ok)
            throw new Error(`the field server refused the service's sign-in: ${answer.error?.message ?? response.status}`);
        return answer;
    };
    return {
        async getAccessToken() {
            if (!refreshToken) {
                const session = await call('/v1/accounts:signInWithPassword?key=service',
                    JSON.stringify({ email, password, returnSecureToken: true }), 'application/json');
                refreshToken = session.refreshToken;
                return { access_token: session.idToken, expires_in: Number(session.expiresIn) };
            }
            const refreshed = await call('/v1/token?key=service',
                new URLSearchParams({ grant_type: 'refresh_token', refresh_token: refreshToken }).toString(), 'application/x-www-form-urlencoded');
            refreshToken = refreshed.refresh_token;
            return { access_token: refreshed.id_token, expires_in: Number(refreshed.expires_in) };
        },
    };
}
