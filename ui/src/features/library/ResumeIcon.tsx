import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type ResumeIconProps = SvgIconProps;

/** A triangle pointing on: continues a paused download. */
export function ResumeIcon(props: ResumeIconProps) {
  return (
    <SvgIcon {...props} viewBox="0 0 24 24">
      <path d="M7 4.5v15l12.5-7.5z" fill="currentColor" />
    </SvgIcon>
  );
}
