void main()
{
    vec2 st = v_texcoord;
    float pulse = 0.5 + 0.5 * sin(time);
    fragColor = vec4(st.x, st.y, pulse, 1.0);
}
