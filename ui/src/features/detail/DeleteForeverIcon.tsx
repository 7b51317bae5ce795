import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type DeleteForeverIconProps = SvgIconProps;

// A waste bin with a lid and a handle; the cross is cut out of its body.
const binWithCross =
  'M9 2.5h6V4h4.5v2h-15V4H9z' +
  'M6 7h12l-1 14H7z' +
  'M12 15.2l-1.52 1.52-1.2-1.2L10.8 14l-1.52-1.52 1.2-1.2L12 12.8l1.52-1.52 1.2 1.2L13.2 14' +
  'l1.52 1.52-1.2 1.2z';

export function DeleteForeverIcon(props: DeleteForeverIconProps) {
  return (
    <SvgIcon {...props}>
      <path fillRule="evenodd" d={binWithCross} />
    </SvgIcon>
  );
}
